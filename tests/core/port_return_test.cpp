// The emulator across an unplug of its port's device, on the fake port and the fake clock: one
// balloon each way, inputs black while away, nothing written meanwhile, the outputs put back and
// the inputs read on return, and the automatic cycle carried across without a second press.
#include "emulator_fixture.h"

namespace {

class PortReturn : public EmulatorFixture {
 protected:
  void StartCycle() {
    clock_.now = 0;
    Start({"Check Period In Seconds=5", "Check Interval In Seconds=1"});
    port_->handlers.dsrChanged(true);
    port_->handlers.ctsChanged(true);
    port_->handlers.rlsdChanged(true);
  }
  // 100 ms ticks of the check timer; records DTR line edges (what reached the barrier).
  void RunFor(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 100) {
      clock_.now += 100;
      const bool before = port_->dtr;
      checkTimer_.Fire();
      if (port_->dtr != before) dtrEdges.push_back({clock_.now, port_->dtr});
    }
  }
  void Unplug() {
    port_->Unplug();
    dtrEdges.push_back({clock_.now, false});  // the pulled cable drops the line
  }
  void Replug(ModemStatus inputs) {
    port_->inputs = inputs;
    port_->Replug();  // the open raises DTR; PortBack drops it again at once
  }
  int DtrRisingEdges() const {
    int n = 0;
    for (const auto& e : dtrEdges) n += e.second ? 1 : 0;
    return n;
  }
  std::vector<std::pair<std::uint32_t, bool>> dtrEdges;
};

TEST_F(PortReturn, OneBalloonEachWayInputsBlackWhileAwayAndTheTipSaysSo) {
  StartCycle();
  Unplug();
  ASSERT_EQ(tray_.balloons.size(), 1u);
  EXPECT_EQ(tray_.balloons[0].first, std::string(emulator_text::kPortLostPrefix) + "COM3" + emulator_text::kPortLostSuffix);
  for (Indicator input : {Indicator::Dcd, Indicator::Dsr, Indicator::Cts, Indicator::Ri})
    EXPECT_EQ(view_.ColourOf(input), kOffColour) << FakeView::Name(input);
  EXPECT_EQ(tray_.log.back(), std::string("tip ") + emulator_text::kTrayTipAwayPrefix + "COM3");

  Replug({/*cts*/ false, /*dsr*/ true, /*ring*/ false, /*rlsd*/ true});
  ASSERT_EQ(tray_.balloons.size(), 2u);
  EXPECT_EQ(tray_.balloons[1].first, std::string(emulator_text::kPortBackPrefix) + "COM3");
  EXPECT_EQ(tray_.log.back(), std::string("tip ") + emulator_text::kTrayTip);
  EXPECT_EQ(view_.ColourOf(Indicator::Dsr), kInputOnColour);
  EXPECT_EQ(view_.ColourOf(Indicator::Dcd), kInputOnColour);
  EXPECT_EQ(view_.ColourOf(Indicator::Cts), kOffColour);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(prompts_.messages.size(), 1u) << "only the start-up box";
}

TEST_F(PortReturn, NothingIsWrittenWhileAwayAndTheTransmissionResumesByItself) {
  StartCycle();
  emulator_->ToggleTransmission();  // transmission on
  timers_.FireAll();
  ASSERT_EQ(port_->written.size(), 1u);
  Unplug();
  for (int i = 0; i < 5; ++i) timers_.FireAll();
  RunFor(3000);
  EXPECT_EQ(port_->written.size(), 1u);
  EXPECT_TRUE(prompts_.errors.empty()) << "no box per tick or per transmission";
  Replug({});
  timers_.FireAll();
  EXPECT_EQ(port_->written.size(), 2u);
  EXPECT_TRUE(S().TxOn);
}

TEST_F(PortReturn, TheOutputsComeBackAsTheOperatorHadThemIncludingAClickWhileAway) {
  StartCycle();
  ASSERT_TRUE(S().RtsOn);
  Unplug();
  emulator_->ToggleRts();  // RTS off while away: kept
  emulator_->ToggleRemote();  // DTR while away: the remote cannot be reached
  EXPECT_FALSE(S().Cycle.RemoteHeld());
  EXPECT_FALSE(S().DtrOn);
  Replug({});
  EXPECT_FALSE(port_->rts);
  EXPECT_FALSE(port_->dtr);
  emulator_->ToggleRts();
  EXPECT_TRUE(port_->rts);
  EXPECT_TRUE(prompts_.errors.empty());
}

// Where in the cycle the unplug comes, and when the device returns (ms after the press).
struct CycleCase {
  const char* name;
  std::uint32_t unplugAt;
  std::uint32_t returnAt;
  bool beamClearOnReturn;
};

class CycleAcrossUnplug : public PortReturn, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CycleAcrossUnplug, FinishesWithOneClosingPressHeldNoLongerThanTheIntervalAfterTheReturn) {
  const CycleCase c = GetParam();
  StartCycle();
  emulator_->ToggleRemote();  // the operator's press opens the barrier
  dtrEdges.push_back({clock_.now, true});
  RunFor(c.unplugAt);
  Unplug();
  RunFor(c.returnAt - c.unplugAt);
  EXPECT_EQ(DtrRisingEdges(), 1) << "nothing pressed while away";
  Replug({false, c.beamClearOnReturn, false, false});
  const std::uint32_t back = clock_.now;
  RunFor(20000);
  // The closing press: exactly one more rising edge, after the return, held for the interval.
  EXPECT_EQ(DtrRisingEdges(), 2);
  ASSERT_GE(dtrEdges.size(), 2u);
  const auto press = dtrEdges[dtrEdges.size() - 2];
  const auto release = dtrEdges.back();
  EXPECT_TRUE(press.second);
  EXPECT_FALSE(release.second);
  EXPECT_GT(press.first, back);
  EXPECT_LE(release.first - press.first, 1100u + 100u);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);
  EXPECT_FALSE(port_->dtr);
}

INSTANTIATE_TEST_SUITE_P(
    WhereTheUnplugComes, CycleAcrossUnplug,
    ::testing::Values(CycleCase{"DuringTheOpeningHold", 500, 800, true},
                      CycleCase{"HoldDueWhileAway", 500, 4000, true},
                      CycleCase{"ClosingPressDueWhileAway", 2000, 12000, true}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return info.param.name; });

TEST_F(PortReturn, AClosingHoldCutByTheUnplugEndsTheCycleOnReturnWithoutAnotherPress) {
  StartCycle();
  emulator_->ToggleRemote();
  RunFor(6700);  // released at 1.1 s, the closing press at 6.2 s: held now
  ASSERT_TRUE(S().Cycle.RemoteHeld());
  ASSERT_EQ(S().Cycle.AutomaticReleases(), 1);
  Unplug();
  RunFor(2000);
  Replug({false, true, false, false});
  RunFor(20000);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);
  EXPECT_FALSE(port_->dtr);
  EXPECT_FALSE(S().Cycle.RemoteHeld());
}

TEST_F(PortReturn, AFailedWatchIsOneBalloon) {
  StartCycle();
  Unplug();
  port_->handlers.returnWatchFailed("no device monitor");
  ASSERT_EQ(tray_.balloons.size(), 2u);
  EXPECT_NE(tray_.balloons[1].first.find("no device monitor"), std::string::npos);
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(PortReturn, ChoosingAnotherPortWhileAwayPutsTheTipBack) {
  StartCycle();
  Unplug();
  prompts_.answer = "SIM";
  emulator_->SelectPort();
  EXPECT_FALSE(S().PortAway);
  EXPECT_NE(std::find(tray_.log.begin(), tray_.log.end(), std::string("tip ") + emulator_text::kTrayTip), tray_.log.end());
}

}  // namespace
