#pragma once
// The bench's stand-in for the UI thread: one thread that runs posted work in order and, when
// asked, a periodic tick at absolute deadlines, as a UI timer would.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "base/ui_poster.h"

class BenchUiThread final : public UiPoster {
 public:
  using Clock = std::chrono::steady_clock;

  BenchUiThread() : thread_([this] { Loop(); }) {}
  ~BenchUiThread() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    thread_.join();
  }
  BenchUiThread(const BenchUiThread&) = delete;
  BenchUiThread& operator=(const BenchUiThread&) = delete;

  void Post(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    wake_.notify_all();
  }

  // Runs `work` on the UI thread and waits for it; an exception from it comes out here.
  void Run(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    Post([&task] { task(); });
    done.get();
  }

  // From now on calls `tick` every `period` on the UI thread; an empty `tick` stops the timer.
  void SetTimer(std::chrono::milliseconds period, std::function<void()> tick) {
    std::lock_guard<std::mutex> lock(mutex_);
    period_ = period;
    tick_ = std::move(tick);
    nextTick_ = Clock::now() + period;
    wake_.notify_all();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      std::function<void()> work;
      if (!queue_.empty()) {
        work = std::move(queue_.front());
        queue_.pop_front();
      } else if (tick_ && Clock::now() >= nextTick_) {
        work = tick_;
        nextTick_ += period_;
      } else if (tick_) {
        wake_.wait_until(lock, nextTick_);
        continue;
      } else {
        wake_.wait(lock);
        continue;
      }
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> tick_;
  std::chrono::milliseconds period_{0};
  Clock::time_point nextTick_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once everything above is set up
};
