#include "serial/event_hand_over.h"

#include <utility>

std::shared_ptr<EventHandOver> EventHandOver::Create(UiPoster& poster) {
  return std::shared_ptr<EventHandOver>(new EventHandOver(poster));
}

void EventHandOver::HandOver(std::function<void()> work) {
  unsigned long ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (discarded_) return;
    waiting_ = std::move(work);
    ticket = ++handedOver_;
    changed_.notify_all();  // a close may be waiting to run it
  }
  // Only a weak reference travels through the UI thread's queue: once the port and its
  // hand-over are gone, the closure does nothing.
  std::weak_ptr<EventHandOver> weak = weak_from_this();
  poster_.Post([weak] {
    if (const auto self = weak.lock()) self->RunWaitingWork();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return finished_ >= ticket || discarded_ || (stopRequested_ && running_); });
}

void EventHandOver::ThreadEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  threadEnded_ = true;
  changed_.notify_all();
}

bool EventHandOver::StopRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopRequested_;
}

void EventHandOver::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopRequested_ = true;
  changed_.notify_all();
}

void EventHandOver::RunUntilThreadEnded() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return threadEnded_ || (waiting_ && !running_); });
      if (!waiting_ || running_) return;  // the thread has ended
    }
    RunWaitingWork();
  }
}

void EventHandOver::Discard() {
  std::function<void()> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    discarded_ = true;
    stopRequested_ = true;
    dropped = std::move(waiting_);
    waiting_ = nullptr;
    finished_ = handedOver_;
    changed_.notify_all();
  }
}

void EventHandOver::RunWaitingWork() {
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waiting_ || running_) return;
    work = std::move(waiting_);
    waiting_ = nullptr;
    running_ = true;
  }
  try {
    work();
  } catch (...) {
    // The work reports nothing to the UI thread's caller: an event handler's error is not shown.
  }
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  ++finished_;
  changed_.notify_all();
}
