// The tray tip: its fixed text, then whether the port is away, the lane and the port, so that an
// operator with two programs side by side tells their icons apart.
#include "base/cp1251.h"
#include "emulator/emulator.h"

std::string Emulator::TrayTipText() const {
  std::string tip = emulator_text::kTrayTip;
  if (state_.PortAway) tip += emulator_text::kTrayTipAway;
  if (!state_.LaneLabel.empty()) tip += emulator_text::kTrayTipSeparator + state_.LaneLabel;
  // Before the settings are read the port is not known yet.
  if (settingsLoaded_) tip += emulator_text::kTrayTipSeparator + Cp1251ToUtf8(state_.PortName);
  return tip;
}

void Emulator::ShowTrayTip() { platform_.tray.SetTip(TrayTipText()); }
