#pragma once
// Hands work from the serial layer's thread to the UI thread and makes the layer's thread wait
// until the UI thread has run it, so that line events are handled one batch at a time.
//
// The work is kept here, not in the UI thread's queue: the posted closure only asks the UI
// thread to run what is waiting. That lets a close on the UI thread run work that was handed
// over while it waits for the layer's thread to end (instead of deadlocking on it), and makes a
// closure that runs after the close, or after the port is gone, a harmless no-op.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/ui_poster.h"

class EventHandOver : public std::enable_shared_from_this<EventHandOver> {
 public:
  // One per run of the layer's thread (one per open of the port).
  static std::shared_ptr<EventHandOver> Create(UiPoster& poster);

  // Layer's thread. Hands `work` to the UI thread and waits until it has run there. Returns at
  // once, without running it, once the hand-over is discarded; also returns when a stop is
  // requested while the UI thread is inside this very work (a close called from a handler).
  void HandOver(std::function<void()> work);
  // Layer's thread, as its last action.
  void ThreadEnded();
  bool StopRequested() const;

  // UI thread: the layer's thread is to end after the batch it is collecting. Work handed over
  // meanwhile is still run by RunUntilThreadEnded().
  void RequestStop();
  // UI thread: waits for ThreadEnded(), running work handed over meanwhile.
  void RunUntilThreadEnded();
  // Any thread: drops waiting work and makes HandOver() return at once from now on (used when
  // the port is destroyed: nothing of it may run any more).
  void Discard();

  // UI thread (the posted closure): runs the waiting work, if any.
  void RunWaitingWork();

 private:
  explicit EventHandOver(UiPoster& poster) : poster_(poster) {}

  UiPoster& poster_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> waiting_;  // handed over, not yet started
  bool running_ = false;           // the UI thread is inside handed-over work
  unsigned long handedOver_ = 0;   // number of HandOver() calls
  unsigned long finished_ = 0;     // number of those whose work has run (or was dropped)
  bool stopRequested_ = false;
  bool discarded_ = false;
  bool threadEnded_ = false;
};
