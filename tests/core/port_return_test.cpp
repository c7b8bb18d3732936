// The emulator across an unplug of its port's device, on the fake port and the fake clock: one
// balloon each way, inputs black while away, nothing written meanwhile, the outputs put back and
// the inputs read on return, and the automatic cycle carried across without a second press.
#include <algorithm>

#include "emulator_fixture.h"

namespace {

class PortReturn : public EmulatorFixture {
 protected:
  void StartCycle() {
    clock_.now = 0;
    Start({"Check Period In Seconds=5", "Check Interval In Seconds=1"});
    port_->handlers.dsrChanged(true);
    port_->handlers.ctsChanged(true);
    port_->handlers.dcdChanged(true);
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
  EXPECT_EQ(tray_.log.back(), std::string("tip ") + emulator_text::kTrayTip + " - port away - COM3");

  Replug({/*cts*/ false, /*dsr*/ true, /*ring*/ false, /*dcd*/ true});
  ASSERT_EQ(tray_.balloons.size(), 2u);
  EXPECT_EQ(tray_.balloons[1].first, std::string(emulator_text::kPortBackPrefix) + "COM3");
  EXPECT_EQ(tray_.log.back(), std::string("tip ") + emulator_text::kTrayTip + " - COM3");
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
  const auto hint = std::find_if(view_.log.rbegin(), view_.log.rend(),
                                 [](const std::string& entry) { return entry.rfind("port ", 0) == 0; });
  ASSERT_NE(hint, view_.log.rend());
  EXPECT_EQ(*hint, "port away COM3") << "the connector's hint says so";
  emulator_->ToggleRemote();  // DTR while away: the remote cannot be reached
  EXPECT_FALSE(S().Cycle.RemoteHeld());
  EXPECT_FALSE(S().Cycle.Requested());
  // The press says why nothing happened.
  ASSERT_EQ(tray_.balloons.size(), 2u);
  EXPECT_EQ(tray_.balloons[1].first, std::string(emulator_text::kRemoteWhileAwayPrefix) + "COM3" +
                                         emulator_text::kRemoteWhileAwaySuffix);
  Replug({});
  EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "port present COM3"), view_.log.end());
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

// Two programs side by side: the tip names the lane (the settings file's name) and the port, and
// says after its fixed text that the port is away, so that it is not cut at the tip's limit.
TEST_F(PortReturn, TheTipNamesTheLaneAndThePortAndSaysWhileItIsAway) {
  // The shell names the lane before the start-up.
  clock_.now = 0;
  WriteSettings({"Check Period In Seconds=5", "Check Interval In Seconds=1", "PORT=COM3", "TX_CHAR=FE",
                 "TX_INTERVAL=1000"});
  Make();
  S().LaneLabel = "lane1.ini";
  emulator_->Start();
  port_->handlers.dsrChanged(true);
  const std::string tip = std::string("tip ") + emulator_text::kTrayTip;
  EXPECT_EQ(tray_.log.back(), tip + " - lane1.ini - COM3");
  Unplug();
  EXPECT_EQ(tray_.log.back(), tip + " - port away - lane1.ini - COM3");
  Replug({false, true, false, false});
  EXPECT_EQ(tray_.log.back(), tip + " - lane1.ini - COM3");
}

TEST_F(PortReturn, ChoosingAnotherPortWhileAwayPutsTheTipBack) {
  StartCycle();
  Unplug();
  prompts_.answer = "SIM";
  emulator_->SelectPort();
  EXPECT_FALSE(S().PortAway);
  EXPECT_NE(std::find(tray_.log.begin(), tray_.log.end(), std::string("tip ") + emulator_text::kTrayTip + " - SIM"), tray_.log.end());
}

}  // namespace

// A pull of the cable that lands between the emulator's look at the port and its request: either
// the device has gone and the port has not noticed (the request fails as on a gone device), or
// the port has noticed and is away but its word has not reached the UI thread yet. Either way it
// counts as a pull before the look: no box, nothing journalled that did not reach the line, the
// state as a click or tick while away leaves it, and the cycle carried across as usual.
enum class PullWindow { DeviceGoneUnnoticed, AwayNotYetReported };
void PrintTo(PullWindow w, std::ostream* os) { *os << (w == PullWindow::DeviceGoneUnnoticed ? "gone" : "away"); }

class PullRacingARequest : public PortReturn, public ::testing::WithParamInterface<PullWindow> {
 protected:
  void SetUp() override {
    StartCycle();
    emulator_->SetEvents(&recorded);
  }
  void PullUnreported() {
    if (GetParam() == PullWindow::DeviceGoneUnnoticed) {
      port_->gone = true;
    } else {
      port_->away = true;
    }
    if (port_->dtr) dtrEdges.push_back({clock_.now, false});
    port_->dtr = port_->rts = false;
  }
  // The port's word of the loss reaches the UI thread; later the device returns.
  void ReportAndReturn(std::uint32_t awayMs, bool beamClear = true) {
    Unplug();
    RunFor(awayMs);
    Replug({false, beamClear, false, false});
  }
  // The recorded lines from `from` on, of the kinds that matter here.
  std::vector<std::string> Presses() const {
    std::vector<std::string> out;
    for (const auto& l : recorded.lines)
      if (l.rfind("press", 0) == 0 || l.rfind("release", 0) == 0 || l.rfind("port lost", 0) == 0 ||
          l.rfind("port back", 0) == 0 || l.rfind("output RTS", 0) == 0 || l.rfind("error", 0) == 0)
        out.push_back(l);
    return out;
  }
  RecordedEvents recorded;
};

TEST_P(PullRacingARequest, TheOperatorsPressIsNoPress) {
  PullUnreported();
  emulator_->RunUiHandler([&] { emulator_->ToggleRemote(); });
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_FALSE(S().Cycle.Requested());
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::Idle);
  ReportAndReturn(1000);
  RunFor(20000);
  EXPECT_EQ(DtrRisingEdges(), 0);
  EXPECT_EQ(Presses(), (std::vector<std::string>{"port lost COM3", "port back COM3"}));
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("DTR=0\r\n"), std::string::npos);
}

TEST_P(PullRacingARequest, TheClosingPressWaitsForTheReturnAndTheBarrierIsClosed) {
  emulator_->ToggleRemote();
  dtrEdges.push_back({clock_.now, true});
  RunFor(6100);  // released at 1.1 s; the closing press falls due at the tick at 6.2 s
  ASSERT_EQ(S().Cycle.Phase(), CyclePhase::WaitingToClose);
  PullUnreported();
  RunFor(100);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::WaitingToClose) << "a press that never reached the barrier";
  ReportAndReturn(2000);
  RunFor(20000);
  EXPECT_EQ(DtrRisingEdges(), 2) << "the opening press and one closing press, after the return";
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::Done);
  EXPECT_FALSE(port_->dtr);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(Presses(), (std::vector<std::string>{"press operator", "release automation", "port lost COM3",
                                                 "port back COM3", "press automation", "release automation"}));
}

TEST_P(PullRacingARequest, TheReleaseIsTheReturnsAndTheCycleGoesOn) {
  emulator_->ToggleRemote();
  dtrEdges.push_back({clock_.now, true});
  RunFor(1000);  // the release falls due at the tick at 1.1 s
  PullUnreported();
  RunFor(100);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::OpeningPress) << "the pull ended the hold; the return finishes it";
  ReportAndReturn(500);
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::WaitingToClose);
  RunFor(20000);
  EXPECT_EQ(DtrRisingEdges(), 2);
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::Done);
  EXPECT_EQ(Presses(), (std::vector<std::string>{"press operator", "port lost COM3", "port back COM3",
                                                 "release automation", "press automation", "release automation"}));
}

TEST_P(PullRacingARequest, AnRtsClickIsKeptAndPutOnTheLineByTheReturn) {
  ASSERT_TRUE(S().RtsOn);
  PullUnreported();
  emulator_->RunUiHandler([&] { emulator_->ToggleRts(); });
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_FALSE(S().RtsOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Rts), kOffColour);
  ReportAndReturn(500);
  EXPECT_FALSE(port_->rts);
  EXPECT_EQ(Presses(), (std::vector<std::string>{"port lost COM3", "port back COM3", "output RTS 0"}));
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("RTS=0\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Windows, PullRacingARequest,
                         ::testing::Values(PullWindow::DeviceGoneUnnoticed, PullWindow::AwayNotYetReported),
                         [](const auto& info) {
                           return std::string(info.param == PullWindow::DeviceGoneUnnoticed ? "DeviceGoneUnnoticed"
                                                                                            : "AwayNotYetReported");
                         });

// The device goes again while the return puts the lines back: the port stays away, and the
// loss that the port then reports is the same loss, told once.
TEST_F(PortReturn, AReturnCutShortByAnotherPullStaysAwayQuietly) {
  StartCycle();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  Unplug();
  port_->away = false;  // re-opened ...
  port_->gone = true;   // ... and gone again before the return's requests
  EXPECT_NO_THROW(port_->handlers.portBack());
  EXPECT_TRUE(S().PortAway);
  EXPECT_EQ(tray_.log.back(), std::string("tip ") + emulator_text::kTrayTip + " - port away - COM3");
  port_->Unplug();  // the port reports the loss of the re-opened device
  Replug({false, true, false, false});
  EXPECT_FALSE(S().PortAway);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(recorded.Starting("port"), (std::vector<std::string>{"port lost COM3", "port back COM3"}));
  ASSERT_EQ(tray_.balloons.size(), 2u) << "one balloon each way";
}
