#pragma once
// The notification-area icon with its balloons paced: at most one balloon reaches the desktop
// every kMinBalloonGapMs. A port that floods the receive buffer asks for a balloon at every
// buffer mark (dozens a second on a pseudo-terminal or a network port); each one is a desktop
// notification or a balloon laid out and painted again, which nobody can read at that rate and
// which costs the process and the desktop for every one. A balloon asked for sooner waits until the gap has passed; a
// newer one replaces the one waiting, so the desktop always ends on the latest text. A balloon
// after a quiet spell shows at once, as before.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/tick_clock.h"
#include "emulator/tray_icon.h"

class PacedTrayIcon : public TrayIcon {
 public:
  // Calls `fire` once, on the UI thread, about `delayMs` milliseconds from now.
  using OneShot = std::function<void(int delayMs, std::function<void()> fire)>;
  static constexpr int kMinBalloonGapMs = 500;

  PacedTrayIcon(TrayIcon& tray, TickClock& clock, OneShot oneShot)
      : tray_(tray), clock_(clock), oneShot_(std::move(oneShot)) {}

  void Add(const std::string& tip) override { tray_.Add(tip); }
  void Remove() override;
  void SetTip(const std::string& tip) override { tray_.SetTip(tip); }
  void ShowBalloon(const std::string& text, const std::string& title) override;

 private:
  struct Balloon {
    std::string text;
    std::string title;
  };
  void Show(const Balloon& balloon);
  void ShowWaiting();

  TrayIcon& tray_;
  TickClock& clock_;
  OneShot oneShot_;
  std::optional<std::uint32_t> lastShown_;  // tick count of the last balloon shown
  std::optional<Balloon> waiting_;
  bool armed_ = false;  // a one-shot is due to show the waiting balloon
};
