#include "gif/writer_threads.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace framelark {

namespace {

std::atomic<bool> refusing{false};
std::atomic<int> refused_starts{0};

}  // namespace

std::thread NewThread(std::function<void()> body) {
  if (refusing.load(std::memory_order_acquire)) {
    refused_starts.fetch_add(1);
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread to be had");
  }
  return std::thread(std::move(body));
}

ScopedRefusedThreads::ScopedRefusedThreads() {
  refused_starts.store(0);
  refusing.store(true, std::memory_order_release);
}

ScopedRefusedThreads::~ScopedRefusedThreads() { refusing.store(false, std::memory_order_release); }

int ScopedRefusedThreads::refused() const { return refused_starts.load(); }

}  // namespace framelark
