// Replaces the global operator new of the gif tests' program to count what
// a watch sees.
#include "tests/gif/allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace framelark::testing {
namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> refused_above{0};
std::atomic<std::size_t> largest_request{0};
std::atomic<std::size_t> total_requested{0};

void* Allocate(std::size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largest_request.load();
    while (size > seen && !largest_request.compare_exchange_weak(seen, size)) {
    }
    total_requested.fetch_add(size);
    if (size > refused_above.load()) throw std::bad_alloc();
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

AllocationWatch::AllocationWatch(std::size_t refuse_above) {
  refused_above.store(refuse_above);
  largest_request.store(0);
  total_requested.store(0);
  watching.store(true);
}

AllocationWatch::~AllocationWatch() { watching.store(false); }
std::size_t AllocationWatch::largest() const { return largest_request.load(); }
std::size_t AllocationWatch::total() const { return total_requested.load(); }

}  // namespace framelark::testing

void* operator new(std::size_t size) { return framelark::testing::Allocate(size); }
void* operator new[](std::size_t size) { return framelark::testing::Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return framelark::testing::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
