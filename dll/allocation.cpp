// The DLL's own allocation functions, on the C library's heap. The system makes its objects with
// the non-throwing form only (platform::allocate) and frees them with delete, and ends a script
// thread itself when memory runs out. The runtime's versions would bring its exception machinery
// and demangler along: its non-throwing new calls the throwing one and catches what it throws.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* object) noexcept { std::free(object); }
void operator delete(void* object, std::size_t) noexcept { std::free(object); }
