#pragma once
// The operator's boxes for a bench that runs with no one at it (--unattended): the start-up box
// is not shown, the port chooser is answered with Cancel at once (and its "no port chosen" box is
// left out), and any other box becomes a balloon, each text once in a row, so nothing waits for an
// operator. Without --unattended every call goes to the window as usual.
#include <string>

#include "emulator/operator_prompts.h"
#include "emulator/tray_icon.h"

class UnattendedPrompts : public OperatorPrompts {
 public:
  UnattendedPrompts(OperatorPrompts& window, TrayIcon& tray) : window_(window), tray_(tray) {}

  void SetUnattended(bool on) { unattended_ = on; }
  bool Unattended() const { return unattended_; }

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void ShowErrorBox(const std::string& text) override;
  std::optional<std::string> AskLine(const std::string& caption, const std::string& prompt,
                                     const std::string& initial) override;

 private:
  void Notify(const std::string& text);

  OperatorPrompts& window_;
  TrayIcon& tray_;
  bool unattended_ = false;
  std::string lastNotified_;
};
