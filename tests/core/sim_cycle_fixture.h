#pragma once
// The whole program against the simulated barrier on one fake clock: the emulator's start-up on
// "SIM" and 100 ms steps in which the port hands the device's events to the handlers the way the
// serial layer does, but synchronously between the ticks, so nothing sleeps.
#include <functional>
#include <optional>

#include "emulator_fixture.h"
#include "memory_settings_storage.h"
#include "sim/simulated_barrier_device.h"

// The simulation's clock follows the emulator's tick count, so both see one time. The port only
// polls for events; the one wait left is a write's, for its bytes to leave the wire, and it moves
// the shared time on as a real write takes line time.
class FollowingClock : public SimulationClock {
 public:
  explicit FollowingClock(FakeClock& ticks) : ticks_(ticks) {}
  std::int64_t NowMs() override { return ticks_.now; }
  void WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t deadlineMs) override {
    if (deadlineMs > ticks_.now) ticks_.now = deadlineMs;
  }

 private:
  FakeClock& ticks_;
};

// A serial port over the simulated device, polled by the test: Pump() does what the serial
// layer's thread does with one batch (status read, handlers in the layer's order, receive buffer).
//
// The cable can be pulled as the serial layer sees it, one stage at a time, so that each stage can
// meet the emulator's requests: Pull() cuts it (the device hangs up at once and every request
// fails as on a gone device, while the port has not noticed), NoticeLoss() is the port's thread
// releasing the dead device (the port is away), ReportLoss() its word reaching the UI thread
// (portLost). PlugCable() puts the cable back, and ReopenIfBack() is the port opening the same
// barrier again, which ran on meanwhile (portBack); PlugIn() does both. beforeRequest runs at the
// start of every request of the emulator's, where a test may pull the cable.
class PolledSimPort : public SerialPort {
 public:
  struct Line {
    std::int64_t atMs;
    bool on;
  };

  PolledSimPort(BarrierSimulationParams params, std::shared_ptr<SimulationClock> clock)
      : params_(params), clock_(std::move(clock)) {}

  void SetLineSettings(const LineSettings&) override {}
  void SetPortName(const std::string& name) override { name_ = name; }
  std::string PortName() const override { return name_; }
  void SetEventHandlers(SerialEventHandlers h) override { handlers_ = std::move(h); }
  void Open() override {
    if (name_ != "SIM") throw SerialError(serial_text::kMissingPort);
    device_ = std::make_unique<SimulatedBarrierDevice>(params_, clock_);
    SetDeviceDtr(true);  // the open raised it
  }
  bool IsOpen() const override { return device_ != nullptr || kept_.has_value(); }
  bool IsAway() const override { return kept_.has_value(); }
  void SetDtr(bool on) override {
    Request(serial_text::kEscapeCommFunction, [&] { device_->SetDtr(on); });
    dtrLog.push_back({clock_->NowMs(), on});
    if (on && !deviceDtr_) {
      ++risingEdges;
      presses.push_back(clock_->NowMs());
    }
    SetDeviceDtr(on);
  }
  void SetRts(bool on) override {
    Request(serial_text::kEscapeCommFunction, [&] { device_->SetRts(on); });
    rts = on;
  }
  void Write(const std::string& bytes) override {
    Request(serial_text::kWrite, [&] { device_->Write(bytes); });
  }
  ModemStatus ReadInputLines() override {
    ModemStatus status;
    Request(serial_text::kGetCommModemStatus, [&] { status = device_->GetModemStatus(); });
    return status;
  }
  std::string ReadText(std::size_t count) override {
    if (!IsOpen()) throw SerialError(serial_text::kRead);
    std::string out = buffer_.substr(0, count);
    buffer_.erase(0, out.size());
    return out;
  }
  void Close() override {
    kept_.reset();
    if (!device_) return;
    if (!device_->IsHungUp()) {
      device_->SetDtr(false);
      device_->SetRts(false);
      device_->Purge();
    }
    device_.reset();
    SetDeviceDtr(false);
  }

  void Pump() {
    if (!device_ || device_->IsHungUp()) return;
    const unsigned events = device_->PollEvents();
    if (events & kEventRxChar) buffer_ += device_->Read(kReceiveBufferSize - buffer_.size());
    const ModemStatus s = device_->GetModemStatus();
    try {
      if ((events & kEventRing) && handlers_.ring) handlers_.ring();
      if ((events & kEventCts) && handlers_.ctsChanged) handlers_.ctsChanged(s.cts);
      if ((events & kEventDsr) && handlers_.dsrChanged) handlers_.dsrChanged(s.dsr);
      if ((events & kEventDcd) && handlers_.dcdChanged) handlers_.dcdChanged(s.dcd);
      if ((events & kEventRxChar) && buffer_.size() >= kReceive80PercentMark && handlers_.receiveBufferNearlyFull)
        handlers_.receiveBufferNearlyFull();
    } catch (const std::exception&) {
      // Not shown, and the rest of the batch is dropped, as in the serial layer.
    }
  }

  // The cable, stage by stage (see above).
  bool CablePulled() const { return pulled_; }
  bool LossNoticed() const { return kept_.has_value(); }
  void Pull() {
    pulled_ = true;
    if (device_) device_->CutCable();
    SetDeviceDtr(false);
  }
  void NoticeLoss() {
    if (!device_ || !device_->IsHungUp()) return;
    kept_ = device_->Snapshot();
    device_.reset();
  }
  void ReportLoss() {
    if (kept_ && handlers_.portLost) Tell(handlers_.portLost);
  }
  void PlugCable() { pulled_ = false; }
  // True when the port opened the barrier again (it was away, the cable is in) and said so.
  bool ReopenIfBack() {
    if (!kept_ || pulled_) return false;
    device_ = std::make_unique<SimulatedBarrierDevice>(std::move(*kept_), clock_);
    kept_.reset();
    SetDeviceDtr(true);  // the open raised it, which is no press
    if (handlers_.portBack) Tell(handlers_.portBack);
    return true;
  }
  bool PlugIn() {
    PlugCable();
    return ReopenIfBack();
  }

  SimulatedBarrierDevice& Device() {
    if (!device_) throw SerialError(serial_text::kEscapeCommFunction);
    return *device_;
  }
  // The barrier as it is now, whether connected or running on behind a pulled cable.
  BarrierSimulation Barrier() {
    if (device_) return device_->Snapshot();
    BarrierSimulation barrier = *kept_;
    barrier.Advance(clock_->NowMs());
    return barrier;
  }

  std::vector<Line> dtrLog;             // DTR requests that reached the device
  int risingEdges = 0;                  // of those, the ones that raised DTR: presses at the barrier
  std::vector<std::int64_t> presses;    // ... and when
  std::vector<Line> dtrAtTheBarrier;    // DTR as the barrier saw it: requests, opens, pulls
  bool rts = false;                     // RTS as last requested on the device
  std::function<void()> beforeRequest;

 private:
  template <typename Work>
  void Request(const char* text, Work work) {
    if (beforeRequest) beforeRequest();
    if (kept_) throw DeviceGoneError(text);
    if (!device_) throw SerialError(text);
    try {
      work();
    } catch (const SerialError& e) {
      if (device_->IsHungUp()) throw DeviceGoneError(e.what());
      throw;
    }
  }

  // The layer runs the program's handlers for a loss or a return and ignores what they throw.
  static void Tell(const std::function<void()>& handler) {
    try {
      handler();
    } catch (...) {
    }
  }
  void SetDeviceDtr(bool on) {
    if (on != deviceDtr_) dtrAtTheBarrier.push_back({clock_->NowMs(), on});
    deviceDtr_ = on;
  }

  BarrierSimulationParams params_;
  std::shared_ptr<SimulationClock> clock_;
  std::string name_;
  SerialEventHandlers handlers_;
  std::unique_ptr<SimulatedBarrierDevice> device_;
  std::optional<BarrierSimulation> kept_;  // the barrier behind a pulled cable, once noticed
  bool pulled_ = false;
  bool deviceDtr_ = false;
  std::string buffer_;
};

class SimulatedCycle : public EmulatorFixture {
 protected:
  // Starts the emulator on "SIM" with the default check interval (1 s) and period (5 s).
  // More settings lines may follow the usual ones. The settings file is on the disk, or in
  // settingsInMemory when a test set it.
  void StartOnSim(BarrierSimulationParams params, const std::vector<std::string>& moreSettings = {}) {
    clock_.now = 1'000'000;
    std::vector<std::string> lines{"PORT=SIM", "TX_CHAR=FE", "TX_INTERVAL=1000"};
    lines.insert(lines.end(), moreSettings.begin(), moreSettings.end());
    if (settingsInMemory)
      settingsInMemory->Put(path_, lines);
    else
      WriteSettings(lines);
    auto simClock = std::make_shared<FollowingClock>(clock_);
    EmulatorPlatform platform{view_, prompts_, tray_, checkTimer_, timers_, clock_,
                              [this, params, simClock] {
                                auto port = std::make_unique<PolledSimPort>(params, simClock);
                                port_ = port.get();
                                return port;
                              },
                              [this] { return path_; }, poster_, nullptr, settingsInMemory};
    emulator_ = std::make_unique<Emulator>(std::move(platform));
    emulator_->SetEvents(events);
    emulator_->Start();
    ASSERT_NE(port_, nullptr);
    ASSERT_TRUE(port_->IsOpen());
    port_->Pump();
  }

  // One 100 ms step: the layer delivers what happened, then the check timer ticks.
  void Step() {
    clock_.now += 100;
    port_->Pump();
    checkTimer_.Fire();
    poster_.RunAll();
    const BarrierSimulation sim = port_->Barrier();
    if (sim.Phase() == BarrierPhase::Open && openedAt < 0) openedAt = clock_.now;
    if (sim.CarInBeam() && beamCutAt < 0) beamCutAt = clock_.now;
    if (beamCutAt >= 0 && !sim.CarInBeam() && beamClearAt < 0) beamClearAt = clock_.now;
  }
  template <typename Done>
  bool RunUntil(Done done, int maxMs) {
    for (int t = 0; t < maxMs; t += 100) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  // What the fakes note of every call, which a run of thousands of cycles need not keep: gone,
  // so that the process holds what the program holds.
  void ForgetWhatTheFakesNoted() {
    view_.log.clear();
    view_.waits.clear();
    view_.txHints.clear();
    tray_.log.clear();
    port_->dtrLog.clear();
    port_->presses.clear();
    port_->dtrAtTheBarrier.clear();
  }

  EmulatorEvents* events = nullptr;  // the observer attached before the start-up
  MemorySettingsStorage* settingsInMemory = nullptr;  // set before the start-up
  PolledSimPort* port_ = nullptr;
  std::int64_t openedAt = -1, beamCutAt = -1, beamClearAt = -1;
};
