// keyref: prints the GAME KEYS file, made from the stage's own tables of keys. docs/GAME KEYS.txt
// is its output: after a change to a table or its KeyDocs, run
//   build/native/tools/keyref > "docs/GAME KEYS.txt"
#include <cstdio>

#include "tools/key_reference.h"

int main() {
  const std::string text = keyref::gameKeysText();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
