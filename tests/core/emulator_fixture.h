#pragma once
// An emulator wired to fakes, with its settings file in a fresh temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "temp_dir.h"

class EmulatorFixture : public ::testing::Test {
 protected:
  EmulatorFixture() : dir_(temp_.Path()), path_(dir_ + "/settings.ini") {}
  ~EmulatorFixture() override { emulator_.reset(); }

  // Writes the settings file, each line ended by CR LF.
  void WriteSettings(const std::vector<std::string>& lines) {
    std::ofstream out(path_, std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
  }
  std::string ReadSettingsBytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  Emulator& Make() {
    EmulatorPlatform platform{view_, prompts_, tray_, checkTimer_, timerService ? *timerService : timers_, clock_,
                              [this]() -> std::unique_ptr<SerialPort> {
                                if (portFactory) return portFactory();
                                return std::make_unique<FakeSerialPort>(port_);
                              },
                              [this] {
                                LogStep(settingsSteps_, "settings", "path");  // the settings step begins
                                return path_;
                              },
                              poster_, explainOpenFailure};
    emulator_ = std::make_unique<Emulator>(std::move(platform));
    return *emulator_;
  }

  // A started emulator on port COM3, which the fake port opens. Extra lines come first, so they
  // win over the defaults (the first match counts).
  Emulator& Start(std::vector<std::string> extraLines = {}) {
    std::vector<std::string> lines = extraLines;
    for (const char* line : {"PORT=COM3", "TX_CHAR=FE", "TX_INTERVAL=1000"}) lines.push_back(line);
    WriteSettings(lines);
    Make().Start();
    return *emulator_;
  }

  EmulatorState& S() { return emulator_->State(); }

  // From now on every fake, and the settings step, logs into the one list steps_.
  void LogAllSteps() {
    view_.steps = prompts_.steps = tray_.steps = checkTimer_.steps = port_->steps = settingsSteps_ = &steps_;
  }

  // A timer service the emulator uses instead of timers_ (a real one, or one wrapping it). The
  // fixture owns it, so it outlives the emulator, whose shutdown and destructor still call it.
  template <class Service, class... Args>
  Service& UseTimerService(Args&&... args) {
    auto service = std::make_unique<Service>(std::forward<Args>(args)...);
    Service& used = *service;
    ownedTimerServices_.push_back(std::move(service));
    timerService = &used;
    return used;
  }

  // The lines beneath the busy-or-missing box; none by default.
  std::function<std::string(const std::string&, const SystemCause&)> explainOpenFailure;

  TempDir temp_;
  std::string dir_, path_;
  FakeView view_;
  FakePrompts prompts_;
  FakeTray tray_;
  FakeUiTimer checkTimer_;
  FakeTimerService timers_;
  PeriodicTimerService* timerService = nullptr;  // set by UseTimerService
  std::vector<std::unique_ptr<PeriodicTimerService>> ownedTimerServices_;  // declared before emulator_
  std::function<std::unique_ptr<SerialPort>()> portFactory;  // a real port instead of the fake
  FakeClock clock_;
  FakePoster poster_;
  std::shared_ptr<FakeSerialPort::Script> port_ = std::make_shared<FakeSerialPort::Script>();
  StepLog steps_;
  StepLog* settingsSteps_ = nullptr;
  std::unique_ptr<Emulator> emulator_;
};
