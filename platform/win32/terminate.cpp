// What the program does with an exception that nothing catches: it ends at
// once. The runtime's own handler would first write the exception's type, in
// readable form, to the standard error stream, which a windowed program does
// not have; making the type readable links a whole C++ name demangler (some
// 45 KB) into the exe. Defining the handler's variable here keeps the
// runtime's definition, and with it the demangler, out of the link.
#include <cstdlib>
#include <exception>

namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}  // namespace __cxxabiv1
