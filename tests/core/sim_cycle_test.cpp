// The whole program against the simulated barrier: the emulator's start-up, the operator's press
// and the automatic cycle, with a car that waits at the closed barrier, passes and clears the
// beam, on one fake clock (see sim_cycle_fixture.h).
#include <algorithm>

#include "sim_cycle_fixture.h"

namespace {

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
  emulator_->ToggleRemote();
  ASSERT_TRUE(RunUntil([&] { return S().Cycle.AutomaticReleases() == 2 && port_->Device().Snapshot().Phase() == BarrierPhase::Closed; },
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
  EXPECT_EQ(view_.pictures[PictureControl::Barrier], picture_file::kBarrierClosed);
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
  emulator_->ToggleRemote();
  ASSERT_TRUE(RunUntil([&] { return S().Cycle.AutomaticReleases() == 2; }, 30000));
  ASSERT_GE(port_->dtrLog.size(), 3u);
  EXPECT_EQ(beamCutAt, pressAt + 5500);
  EXPECT_EQ(beamClearAt, pressAt + 7500);
  EXPECT_EQ(port_->dtrLog[2].atMs, pressAt + 7500);  // the first tick that saw the beam clear
}

TEST_F(SimulatedCycle, TransmittedPacketsComeBackAsTheReceivedDataBalloon) {
  BarrierSimulationParams params;
  params.minCarIntervalMs = params.maxCarIntervalMs = 100'000'000;
  StartOnSim(params);
  emulator_->ToggleTransmission();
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
