// What the code under test asks of the heap while a watch is set: the
// largest single request and the sum of all. Requests above a limit are
// refused with std::bad_alloc, as a small address space would refuse them
// (a 32-bit program cannot have a buffer of 4 GB, whatever it asks). Works
// under AddressSanitizer, which a limit on the address space does not.
#pragma once

#include <cstddef>

namespace framelark::testing {

class AllocationWatch {
 public:
  explicit AllocationWatch(std::size_t refuse_above);
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  std::size_t largest() const;
  std::size_t total() const;
};

}  // namespace framelark::testing
