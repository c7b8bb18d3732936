#include "emulator/emulator.h"

#include "base/error_text.h"

Emulator::Emulator(EmulatorPlatform platform) : platform_(std::move(platform)) {}

// Nothing may tick on a half-destroyed emulator, whatever the shutdown managed to do.
Emulator::~Emulator() {
  platform_.timerService.Stop(state_.TxTimer);
  StopCheckTimer();
}

void Emulator::RunUiHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    // Journalled whether or not its box can open now.
    events_->ErrorShown(e.what(), CauseOf(e));
    ShowError(e.what());
  }
}

void Emulator::ShowError(const std::string& text) {
  // The box runs a nested event loop: timer ticks and clicks go on, and their errors must not
  // stack a second box on top of the first.
  if (errorBoxOpen_) return;
  errorBoxOpen_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{errorBoxOpen_};
  platform_.prompts.ShowErrorBox(ErrorBoxText(text));
}

SettingsList& Emulator::Settings() {
  if (!state_.Settings) throw EmulatorError("The settings were not loaded");
  return *state_.Settings;
}

SerialPort& Emulator::Port() {
  // Only a start-up that failed before the port was created leaves it missing; behave as a
  // closed port would.
  if (!state_.Port) throw SerialError(serial_text::kEscapeCommFunction);
  return *state_.Port;
}

bool Emulator::PortIsOpen() const { return state_.Port && state_.Port->IsOpen(); }

bool Emulator::PortReady() const { return PortIsOpen() && !state_.Port->IsAway(); }
