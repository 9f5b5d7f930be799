// What the program does with an exception that nothing catches: it ends at
// once. The runtime's default handler would first write the exception's type,
// in readable form, to the standard error stream, which a windowed program
// does not have; making the type readable links a whole C++ name demangler
// (some 45 KB) into the exe. This definition of the handler takes the place
// of the runtime's, and keeps the demangler out of the link.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
