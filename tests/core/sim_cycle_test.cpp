// The whole program against the simulated barrier: the emulator's start-up, the operator's press
// and the automatic cycle, with a car that waits at the closed barrier, passes and clears the
// beam, on one fake clock. The port below hands the device's events to the handlers the way the
// serial layer does, but synchronously between the 100 ms ticks, so nothing here sleeps.
#include <algorithm>

#include "emulator_fixture.h"
#include "sim/simulated_barrier_device.h"

namespace {

// The simulation's clock follows the emulator's tick count, so both see one time.
class FollowingClock : public SimulationClock {
 public:
  explicit FollowingClock(FakeClock& ticks) : ticks_(ticks) {}
  std::int64_t NowMs() override { return ticks_.now; }
  void WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t) override {
    ADD_FAILURE() << "this port only polls";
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
      if ((events & kEventRxChar) && buffer_.size() >= kReceive80PercentMark && handlers_.rx80Full) handlers_.rx80Full();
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
    emulator_->FormCreate();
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

  PolledSimPort* port_ = nullptr;
  std::int64_t openedAt = -1, beamCutAt = -1, beamClearAt = -1;
};

TEST_F(SimulatedCycle, CarWaitingAtTheClosedBarrierPassesAndTheBarrierClosesBehindIt) {
  BarrierSimulationParams params;
  params.seed = 2024;
  StartOnSim(params);
  // Start-up drove RTS on: the powered sensor reports the beam intact.
  EXPECT_TRUE(S().BeamClear);
  EXPECT_EQ(view_.ColourOf(Indicator::Dsr), kInputOnColour);
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOffColour);

  // A car comes up to the closed barrier and waits on the loop detector (CTS); the beam stays
  // intact because the barrier does not open for it.
  ASSERT_TRUE(RunUntil([&] { return view_.ColourOf(Indicator::Cts) == kInputOnColour; }, 60000));
  RunUntil([] { return false; }, 2000);
  EXPECT_EQ(port_->Device().Snapshot().Phase(), BarrierPhase::Closed);
  EXPECT_LT(beamCutAt, 0);
  EXPECT_TRUE(S().BeamClear);

  // The operator presses the remote-control output.
  const std::int64_t pressAt = clock_.now;
  port_->dtrLog.clear();
  emulator_->ToggleOutput(1);
  ASSERT_TRUE(RunUntil([&] { return S().CycleCount == 2 && port_->Device().Snapshot().Phase() == BarrierPhase::Closed; },
                       30000));

  // The barrier opened after its travel time, the car drove into the beam once it was open and
  // left it; the automation held its closing press until the beam was clear again.
  EXPECT_GE(openedAt, pressAt + 3000);
  EXPECT_GE(beamCutAt, openedAt);
  EXPECT_GT(beamClearAt, beamCutAt);
  EXPECT_GE(port_->Device().Snapshot().CarsPassed(), 1);

  ASSERT_EQ(port_->dtrLog.size(), 4u);  // press, release, closing press, release
  const auto& d = port_->dtrLog;
  EXPECT_TRUE(d[0].on);
  EXPECT_FALSE(d[1].on);
  EXPECT_TRUE(d[2].on);
  EXPECT_FALSE(d[3].on);
  EXPECT_EQ(d[0].atMs, pressAt);
  EXPECT_GT(d[1].atMs - d[0].atMs, 1000);
  EXPECT_GT(d[2].atMs - d[1].atMs, 5000);
  EXPECT_GE(d[2].atMs, beamClearAt);
  EXPECT_GT(d[3].atMs - d[2].atMs, 1000);

  EXPECT_EQ(view_.ColourOf(Indicator::Dcd), kOffColour);  // the open limit switch fell again
  EXPECT_EQ(view_.ColourOf(Indicator::Dsr), kInputOnColour);
  EXPECT_EQ(view_.pictures[PictureControl::Cars], picture_file::kCarOff);
  EXPECT_EQ(view_.pictures[PictureControl::Fon], picture_file::kBarrierClosed);
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(SimulatedCycle, CarInTheBeamHoldsTheClosingPress) {
  // Cars every 5.5 s from the start: with the barrier opened at once, one stands in the beam
  // when the 5 s after the release run out (press 0, open 3 s, release 1.1 s, period ends 6.2 s).
  BarrierSimulationParams params;
  params.minCarIntervalMs = params.maxCarIntervalMs = 5500;
  params.beamDwellMs = 2000;
  StartOnSim(params);
  const std::int64_t pressAt = clock_.now;
  port_->dtrLog.clear();
  emulator_->ToggleOutput(1);
  ASSERT_TRUE(RunUntil([&] { return S().CycleCount == 2; }, 30000));
  ASSERT_GE(port_->dtrLog.size(), 3u);
  EXPECT_EQ(beamCutAt, pressAt + 5500);
  EXPECT_EQ(beamClearAt, pressAt + 7500);
  EXPECT_EQ(port_->dtrLog[2].atMs, pressAt + 7500);  // the first tick that saw the beam clear
}

TEST_F(SimulatedCycle, TransmittedPacketsComeBackAsTheReceivedDataBalloon) {
  BarrierSimulationParams params;
  params.minCarIntervalMs = params.maxCarIntervalMs = 100'000'000;
  StartOnSim(params);
  emulator_->ToggleOutput(2);
  ASSERT_TRUE(timers_.Running());
  for (std::size_t sent = 0; sent < kReceive80PercentMark; sent += 2) {
    timers_.FireAll();
    port_->Pump();
  }
  ASSERT_EQ(tray_.balloons.size(), 1u);
  std::string expected;
  for (std::size_t i = 0; i < kReceive80PercentMark / 2; ++i) expected += "FE";
  EXPECT_EQ(tray_.balloons[0].first, expected);
  EXPECT_EQ(tray_.balloons[0].second, emulator_text::kBalloonTitle);
}

}  // namespace
