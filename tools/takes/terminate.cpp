// What std::terminate runs in lumaset-takes.exe (an exception nobody catches, memory gone in the
// middle of a step): every key still down goes up before the process ends, as on every other way
// out. It stands in for the runtime's own handler, whose message would demangle the exception's
// type name with a demangler as large as half of this program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tools/takes/key_presser.h"

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() {
  takes::KeyPresser::instance().releaseAll();
  std::fputs("lumaset-takes: stopped by an error it could not go on from; every key is up\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
