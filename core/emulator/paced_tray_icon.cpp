/*
 * Passes every call to the wrapped tray icon except balloons. ShowBalloon either shows a balloon
 * at once or parks it in waiting_ with a single one-shot armed. When ShowWaiting fires, it clears
 * armed_ and shows whatever is waiting at that moment.
 */
#include "emulator/paced_tray_icon.h"

void PacedTrayIcon::Remove() {
  waiting_.reset();  // a balloon without its icon has nowhere to show
  tray_.Remove();
}

void PacedTrayIcon::ShowBalloon(const std::string& text, const std::string& title) {
  const Balloon balloon{text, title};
  if (armed_) {
    waiting_ = balloon;
    return;
  }
  // With no balloon shown yet, the gap counts as full. Example: 200 ms since the last balloon arms
  // a one-shot for 500 - 200 = 300 ms.
  const std::int32_t since = lastShown_ ? TicksSince(clock_.TickCount(), *lastShown_) : kMinBalloonGapMs;
  if (since >= kMinBalloonGapMs || since < 0) {
    Show(balloon);
    return;
  }
  waiting_ = balloon;
  armed_ = true;
  oneShot_(kMinBalloonGapMs - since, [this] { ShowWaiting(); });
}

void PacedTrayIcon::Show(const Balloon& balloon) {
  lastShown_ = clock_.TickCount();
  tray_.ShowBalloon(balloon.text, balloon.title);
}

void PacedTrayIcon::ShowWaiting() {
  armed_ = false;
  if (!waiting_) return;
  const Balloon balloon = std::move(*waiting_);
  waiting_.reset();
  Show(balloon);
}
