#pragma once
// The whole program against the simulated barrier on one fake clock: the emulator's start-up on
// "SIM" and 100 ms steps in which the port hands the device's events to the handlers the way the
// serial layer does, but synchronously between the ticks, so nothing sleeps.
#include "emulator_fixture.h"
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
  }
  bool IsOpen() const override { return device_ != nullptr; }
  void SetDtr(bool on) override {
    Opened().SetDtr(on);
    dtrLog.push_back({clock_->NowMs(), on});
  }
  void SetRts(bool on) override { Opened().SetRts(on); }
  void Write(const std::string& bytes) override { Opened().Write(bytes); }
  std::string ReadText(std::size_t count) override {
    Opened();
    std::string out = buffer_.substr(0, count);
    buffer_.erase(0, out.size());
    return out;
  }
  void Close() override {
    if (!device_) return;
    device_->SetDtr(false);
    device_->SetRts(false);
    device_->Purge();
    device_.reset();
  }

  void Pump() {
    if (!device_) return;
    const unsigned events = device_->PollEvents();
    if (events & kEventRxChar) buffer_ += device_->Read(kReceiveBufferSize - buffer_.size());
    const ModemStatus s = device_->GetModemStatus();
    try {
      if ((events & kEventRing) && handlers_.ring) handlers_.ring();
      if ((events & kEventCts) && handlers_.ctsChanged) handlers_.ctsChanged(s.cts);
      if ((events & kEventDsr) && handlers_.dsrChanged) handlers_.dsrChanged(s.dsr);
      if ((events & kEventRlsd) && handlers_.rlsdChanged) handlers_.rlsdChanged(s.rlsd);
      if ((events & kEventRxChar) && buffer_.size() >= kReceive80PercentMark && handlers_.receiveBufferNearlyFull)
        handlers_.receiveBufferNearlyFull();
    } catch (const std::exception&) {
      // Not shown, and the rest of the batch is dropped, as in the serial layer.
    }
  }

  SimulatedBarrierDevice& Device() { return Opened(); }
  std::vector<Line> dtrLog;

 private:
  SimulatedBarrierDevice& Opened() {
    if (!device_) throw SerialError(serial_text::kEscapeCommFunction);
    return *device_;
  }

  BarrierSimulationParams params_;
  std::shared_ptr<SimulationClock> clock_;
  std::string name_;
  SerialEventHandlers handlers_;
  std::unique_ptr<SimulatedBarrierDevice> device_;
  std::string buffer_;
};

class SimulatedCycle : public EmulatorFixture {
 protected:
  // Starts the emulator on "SIM" with the default check interval (1 s) and period (5 s).
  void StartOnSim(BarrierSimulationParams params) {
    clock_.now = 1'000'000;
    WriteSettings({"PORT=SIM", "TX_CHAR=FE", "TX_INTERVAL=1000"});
    auto simClock = std::make_shared<FollowingClock>(clock_);
    EmulatorPlatform platform{view_, prompts_, tray_, checkTimer_, timers_, clock_,
                              [this, params, simClock] {
                                auto port = std::make_unique<PolledSimPort>(params, simClock);
                                port_ = port.get();
                                return port;
                              },
                              [this] { return path_; }, poster_};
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
    const BarrierSimulation sim = port_->Device().Snapshot();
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

  EmulatorEvents* events = nullptr;  // the observer attached before the start-up
  PolledSimPort* port_ = nullptr;
  std::int64_t openedAt = -1, beamCutAt = -1, beamClearAt = -1;
};
