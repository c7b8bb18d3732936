// The shell's pieces of an unattended bench and of the endurance run's line: boxes that become
// balloons (once per text) or are left out, the chooser answered at once, and the tray tip with
// the run's line after its own text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulator_texts.h"
#include "suffixed_tip_tray.h"
#include "unattended_prompts.h"

namespace {

// Add and SetTip both append to tips, so tips holds every tip text in the order the tray got it;
// the balloon's title is dropped.
struct RecordingTray : TrayIcon {
  std::vector<std::string> tips, balloons;
  void Add(const std::string& tip) override { tips.push_back(tip); }
  void Remove() override {}
  void SetTip(const std::string& tip) override { tips.push_back(tip); }
  void ShowBalloon(const std::string& text, const std::string&) override { balloons.push_back(text); }
};

// AskLine records "asked" and returns the initial value, as an operator accepting the offered line
// would.
struct RecordingPrompts : OperatorPrompts {
  std::vector<std::string> shown;
  void ShowMessage(const std::string& text, const std::string&, MessageIcon) override { shown.push_back(text); }
  void ShowErrorBox(const std::string& text) override { shown.push_back(text); }
  std::optional<std::string> AskLine(const std::string&, const std::string&, const std::string& initial) override {
    shown.push_back("asked");
    return initial;
  }
};

// When attended, both calls pass straight to the window. When unattended, nothing reaches the
// window and AskLine returns nullopt. The startup info and the cancelled no-port message give no
// balloon. The repeated "port missing" gives a single balloon, and the error box gives one too.
TEST(UnattendedPrompts, NothingWaitsForAnOperator) {
  RecordingPrompts window;
  RecordingTray tray;
  UnattendedPrompts prompts(window, tray);
  prompts.ShowMessage("hello", emulator_text::kAboutCaption, MessageIcon::None);
  EXPECT_EQ(prompts.AskLine("c", "p", "COM1"), std::optional<std::string>("COM1"));
  EXPECT_EQ(window.shown, (std::vector<std::string>{"hello", "asked"})) << "attended: the window's boxes";

  prompts.SetUnattended(true);
  // Only what happens after the switch is counted, so the attended boxes are cleared first.
  window.shown.clear();
  prompts.ShowMessage(emulator_text::kStartupInfo, emulator_text::kAboutCaption, MessageIcon::None);
  EXPECT_EQ(prompts.AskLine("c", "p", "COM1"), std::nullopt) << "the chooser is cancelled";
  prompts.ShowMessage(emulator_text::kNoPortChosen, emulator_text::kCancelled, MessageIcon::None);
  prompts.ShowMessage("port missing", emulator_text::kChooseAnother, MessageIcon::Information);
  prompts.ShowMessage("port missing", emulator_text::kChooseAnother, MessageIcon::Information);  // a retry
  prompts.ShowErrorBox("write failed");
  EXPECT_TRUE(window.shown.empty());
  EXPECT_EQ(tray.balloons, (std::vector<std::string>{"port missing", "write failed"}));
}

// Each tip goes out as the tip's text, "\n", then the suffix. SetSuffix re-sends the current tip
// with the new suffix, and an empty suffix sends the tip alone, so the four calls give four tips.
TEST(SuffixedTipTray, TheRunsLineFollowsTheTipsText) {
  RecordingTray tray;
  SuffixedTipTray tip(tray);
  tip.Add("RS-232/USB Emulator barrier - test bench");
  tip.SetSuffix("Endurance: 1/3 done, 0 failed");
  tip.SetTip("RS-232/USB Emulator barrier - port away: SIM");
  tip.SetSuffix("");
  EXPECT_EQ(tray.tips, (std::vector<std::string>{"RS-232/USB Emulator barrier - test bench",
                                                 "RS-232/USB Emulator barrier - test bench\nEndurance: 1/3 done, 0 failed",
                                                 "RS-232/USB Emulator barrier - port away: SIM\nEndurance: 1/3 done, 0 failed",
                                                 "RS-232/USB Emulator barrier - port away: SIM"}));
}

}  // namespace
