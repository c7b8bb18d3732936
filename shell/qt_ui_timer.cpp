#include "qt_ui_timer.h"

QtUiTimer::QtUiTimer() {
  // Precise: a coarse timer may run up to 5 % late, and the automation compares elapsed times.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // A copy: the handler may restart the timer with another handler while it runs.
    const std::function<void()> tick = onTick_;
    if (tick) tick();
  });
}

void QtUiTimer::Start(int intervalMs, std::function<void()> onTick) {
  onTick_ = std::move(onTick);
  timer_.start(intervalMs);
}

// The handler is kept: Stop may be called from inside it.
void QtUiTimer::Stop() { timer_.stop(); }
