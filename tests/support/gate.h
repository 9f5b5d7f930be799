// A gate that holds a worker thread at one point until the test lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace framelark::testing {

// Holds the worker at one point until the test lets it go.
class Gate {
 public:
  Gate() = default;
  ~Gate() { Join(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // On the worker: says it is here and waits to be let through.
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
    passed_ = true;
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_; });
  }
  bool Reached() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reached_;
  }
  bool Passed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return passed_;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Opens the gate `ms` milliseconds from now, from a thread of its own, so
  // that the test's thread can be busy meanwhile (stopping, closing).
  void OpenAfter(int ms) {
    Join();
    opener_ = std::thread([this, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      Open();
    });
  }
  // Waits for the thread of OpenAfter, if any, to have opened the gate.
  void Join() {
    if (opener_.joinable()) opener_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
  bool passed_ = false;
  std::thread opener_;
};

}  // namespace framelark::testing
