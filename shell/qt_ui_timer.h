#pragma once
// The 100 ms automation timer as a QTimer on the UI thread.
#include <QTimer>

#include "base/timers.h"

class QtUiTimer : public UiTimer {
 public:
  QtUiTimer();
  void Start(int intervalMs, std::function<void()> onTick) override;
  void Stop() override;
  bool IsActive() const { return timer_.isActive(); }
  int Interval() const { return timer_.interval(); }

 private:
  QTimer timer_;
  std::function<void()> onTick_;
};
