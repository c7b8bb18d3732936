#pragma once
// A UI thread stand-in for the serial tests: posted work waits in a queue until the test thread
// (playing the UI thread) runs it. Waits have generous limits that only guard against hangs.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "base/ui_poster.h"

inline constexpr std::chrono::seconds kHangGuard{60};

class QueuePoster : public UiPoster {
 public:
  void Post(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    posted_.notify_all();
  }

  // Waits until something has been posted; false only when the hang guard ran out.
  bool WaitForPost(std::chrono::milliseconds limit = kHangGuard) {
    std::unique_lock<std::mutex> lock(mutex_);
    return posted_.wait_for(lock, limit, [&] { return !queue_.empty(); });
  }

  // Runs the oldest queued closure; false when there was none.
  bool RunOne() {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return false;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    return true;
  }

  // Runs what is queued (and what that posts meanwhile); returns how many closures ran.
  std::size_t RunAll() {
    std::size_t count = 0;
    while (RunOne()) ++count;
    return count;
  }

  // Runs posted work until `done()` holds; false only when the hang guard ran out.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangGuard) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (!WaitForPost(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())))
        return done();
      RunAll();
    }
    return true;
  }

  std::size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};
