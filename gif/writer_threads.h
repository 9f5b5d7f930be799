// Threads the writer keeps for itself (the frame store's flusher) are
// started through NewThread, where a test can have the start fail as the
// system fails it when it has no thread to give: a process at its limit of
// threads, or a 32-bit address space with no room left for another stack.
#pragma once

#include <functional>
#include <thread>

namespace framelark {

// A thread running `body`. Throws std::system_error when none can be started.
std::thread NewThread(std::function<void()> body);

// While the object lives, every NewThread fails.
class ScopedRefusedThreads {
 public:
  ScopedRefusedThreads();
  ~ScopedRefusedThreads();
  ScopedRefusedThreads(const ScopedRefusedThreads&) = delete;
  ScopedRefusedThreads& operator=(const ScopedRefusedThreads&) = delete;
  // NewThread calls refused so far.
  int refused() const;
};

}  // namespace framelark
