#pragma once
// Carries a text that another thread keeps replacing (the transmission's packet hint, set at
// every tick) to the UI thread without letting the UI thread's queue grow: at most one closure
// is waiting in the queue, and it applies whatever text is newest when it runs. A UI thread that
// falls behind (a 1 ms transmission period, a paint that waits) then costs one queued closure,
// never one per tick, and the text shown is still the last one set.
#include <functional>
#include <mutex>
#include <string>

#include "base/ui_poster.h"

class LatestTextPost {
 public:
  // `apply` runs on the UI thread with the newest text.
  LatestTextPost(UiPoster& poster, std::function<void(const std::string&)> apply)
      : poster_(poster), apply_(std::move(apply)) {}
  LatestTextPost(const LatestTextPost&) = delete;
  LatestTextPost& operator=(const LatestTextPost&) = delete;

  // Any thread; never blocks on the UI thread.
  void Set(const std::string& text);

 private:
  void ApplyNewest();  // UI thread: the posted closure

  UiPoster& poster_;
  std::function<void(const std::string&)> apply_;
  std::mutex mutex_;
  std::string newest_;
  bool posted_ = false;  // a closure is waiting in the UI thread's queue
};
