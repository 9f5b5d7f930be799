// Work started on a thread of its own, or done by the caller when the
// system gives no thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/fake/fake_platform.h"

namespace platform {
namespace {

using fake::FakePlatform;
using fake::ThreadMode;

TEST(StartThreadTest, WorkWithoutAThreadIsDoneByTheCaller) {
  const struct {
    const char* name;
    bool refused;
  } cases[] = {{"a thread to be had", false}, {"no thread to be had", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.SetThreadMode(ThreadMode::Real);
    fake.refuseThreadStart = [&] { return c.refused; };
    std::atomic<int> runs{0};
    std::thread::id ran_on;
    std::unique_ptr<Thread> thread = StartThreadOrRunHere(fake, [&] {
      ran_on = std::this_thread::get_id();
      runs.fetch_add(1);
    });
    ASSERT_NE(thread, nullptr);
    if (c.refused) {
      EXPECT_EQ(runs.load(), 1) << "done before the call returns";
    }
    thread->Join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(ran_on == std::this_thread::get_id(), c.refused);
    EXPECT_EQ(fake.ThreadsStarted(), c.refused ? 0 : 1);
  }
}

}  // namespace
}  // namespace platform
