#pragma once
// Hands work to the UI thread's event loop. Safe to call from any thread; never blocks.
#include <functional>

class UiPoster {
 public:
  virtual ~UiPoster() = default;
  virtual void Post(std::function<void()> work) = 0;
};
