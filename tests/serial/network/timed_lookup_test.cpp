// The network port's name lookup within a time limit (LookUpWithin), over a fake lookup the test
// answers when it chooses: what the caller gets back, and who frees a result nobody waits for.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "serial/network/timed_lookup.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGenerous = std::chrono::minutes(10);

// One lookup's fake: it blocks until Answer() and records what was released.
struct FakeLookup {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, answered = false;
  int* answer = nullptr;
  SystemCause failure;
  int* released = nullptr;
  bool releaseDone = false;

  void Answer(int* found, SystemCause cause = {}) {
    std::lock_guard<std::mutex> lock(mutex);
    answer = found;
    failure = std::move(cause);
    answered = true;
    changed.notify_all();
  }
  void WaitStarted() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  // True when the lookup's thread released its result before the (generous) limit.
  bool WaitReleased() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kGenerous, [&] { return releaseDone; });
  }
};

int* LookUp(const std::shared_ptr<FakeLookup>& fake, Clock::time_point deadline, SystemCause& cause) {
  return LookUpWithin<int>(
      [fake](SystemCause& failure) {
        std::unique_lock<std::mutex> lock(fake->mutex);
        fake->started = true;
        fake->changed.notify_all();
        fake->changed.wait(lock, [&] { return fake->answered; });
        failure = fake->failure;
        return fake->answer;
      },
      [fake](int* found) {
        std::lock_guard<std::mutex> lock(fake->mutex);
        fake->released = found;
        fake->releaseDone = true;
        fake->changed.notify_all();
      },
      deadline, cause);
}

TEST(TimedLookup, ResultWithinTheLimitGoesToTheCallerAndIsNotReleased) {
  auto fake = std::make_shared<FakeLookup>();
  int value = 7;
  fake->Answer(&value);
  SystemCause cause;
  EXPECT_EQ(LookUp(fake, Clock::now() + kGenerous, cause), &value);
  EXPECT_FALSE(cause.Known());
  std::lock_guard<std::mutex> lock(fake->mutex);
  EXPECT_FALSE(fake->releaseDone);
}

TEST(TimedLookup, FailedLookupGivesItsCause) {
  auto fake = std::make_shared<FakeLookup>();
  const SystemCause notFound{SystemCause::Kind::Resolver, -2, "Name or service not known"};
  fake->Answer(nullptr, notFound);
  SystemCause cause;
  EXPECT_EQ(LookUp(fake, Clock::now() + kGenerous, cause), nullptr);
  EXPECT_EQ(cause, notFound);
}

// The caller goes on at the deadline, with no cause (the time-out is the program's own); the
// lookup answering later frees its own result.
TEST(TimedLookup, LateResultIsReleasedByTheLookupsThread) {
  auto fake = std::make_shared<FakeLookup>();
  SystemCause cause;
  EXPECT_EQ(LookUp(fake, Clock::now(), cause), nullptr);
  EXPECT_FALSE(cause.Known());
  fake->WaitStarted();
  auto late = std::make_unique<int>(3);
  fake->Answer(late.get(), SystemCause{});
  ASSERT_TRUE(fake->WaitReleased());
  std::lock_guard<std::mutex> lock(fake->mutex);
  EXPECT_EQ(fake->released, late.get());
}

TEST(TimedLookup, LateFailureReleasesNothing) {
  auto fake = std::make_shared<FakeLookup>();
  SystemCause cause;
  EXPECT_EQ(LookUp(fake, Clock::now(), cause), nullptr);
  fake->WaitStarted();
  fake->Answer(nullptr, SystemCause{SystemCause::Kind::Resolver, -3, "Temporary failure in name resolution"});
  // The thread is detached: it has finished with the fake once it holds no copy of it.
  while (fake.use_count() > 1) std::this_thread::yield();
  std::lock_guard<std::mutex> lock(fake->mutex);
  EXPECT_FALSE(fake->releaseDone);
}

}  // namespace
