#pragma once
// The tray icon as the core sees it, with a line of the shell's after the tip's own text (the
// endurance run's counts): the core sets its tip as before, and the line follows it.
#include <string>

#include "emulator/tray_icon.h"

class SuffixedTipTray : public TrayIcon {
 public:
  explicit SuffixedTipTray(TrayIcon& tray) : tray_(tray) {}

  void Add(const std::string& tip) override {
    tip_ = tip;
    tray_.Add(Tip());
  }
  void Remove() override { tray_.Remove(); }
  void SetTip(const std::string& tip) override {
    tip_ = tip;
    tray_.SetTip(Tip());
  }
  void ShowBalloon(const std::string& text, const std::string& title) override { tray_.ShowBalloon(text, title); }

  // Empty: the tip's text alone.
  void SetSuffix(const std::string& suffix) {
    if (suffix == suffix_) return;
    suffix_ = suffix;
    if (!tip_.empty()) tray_.SetTip(Tip());
  }
  std::string Tip() const { return suffix_.empty() ? tip_ : tip_ + "\n" + suffix_; }

 private:
  TrayIcon& tray_;
  std::string tip_, suffix_;
};
