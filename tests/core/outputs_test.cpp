#include "emulator_fixture.h"

namespace {

using Outputs = EmulatorFixture;

TEST_F(Outputs, RtsTogglesIndicatorBeforeTheLine) {
  Start();
  view_.log.clear();
  port_->log.clear();
  emulator_->ToggleRts();
  emulator_->ToggleRts();
  EXPECT_TRUE(S().RtsOn);
  EXPECT_EQ(view_.log, (std::vector<std::string>{"colour RTS black", "colour RTS lime"}));
  EXPECT_EQ(port_->log, (std::vector<std::string>{"rts off", "rts on"}));
}

TEST_F(Outputs, RtsWithThePortClosedShowsTheErrorAfterTheIndicatorChanged) {
  WriteSettings({"PORT=COM99"});
  Make().Start();
  emulator_->RunUiHandler([&] { emulator_->ToggleRts(); });
  EXPECT_TRUE(S().RtsOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Rts), kOutputOnColour);
  // The serial layer's text, and beneath it why: no port is open.
  EXPECT_EQ(prompts_.errors,
            (std::vector<std::string>{"Ошибка функции EscapeCommFunction.\nПричина: ни один COM-порт не открыт."}));
}

// An output is journalled once it is on the line: a click whose request fails changed nothing there.
TEST_F(Outputs, RtsWithThePortMissingJournalsTheErrorButNoOutput) {
  WriteSettings({"PORT=COM99"});
  Make();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  emulator_->Start();
  emulator_->RunUiHandler([&] { emulator_->ToggleRts(); });
  EXPECT_TRUE(recorded.Starting("output").empty());
  EXPECT_EQ(recorded.Starting("error"),
            (std::vector<std::string>{"error Ошибка функции EscapeCommFunction.\nПричина: ни один COM-порт не открыт."}));
  // The first port that opens powers the beam sensor, whatever clicks came before, and that is
  // journalled once it is on the line.
  prompts_.answer = "COM3";
  emulator_->SelectPort();
  EXPECT_EQ(recorded.Starting("output"), (std::vector<std::string>{"output RTS 1"}));
}

struct DtrCase {
  const char* name;
  bool portOpen;
  std::string missingPicture;
  // Expected afterwards:
  bool lineOn;
  bool remoteHeld;
  bool pressTickTaken;
  std::string barrierPicture;
  std::size_t errors;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const DtrCase& c, std::ostream* os) { *os << c.name; }

class DtrToggle : public EmulatorFixture, public ::testing::WithParamInterface<DtrCase> {};

TEST_P(DtrToggle, PressesTheRemoteAndShowsTheOpenBarrier) {
  const DtrCase& c = GetParam();
  WriteSettings({c.portOpen ? "PORT=COM3" : "PORT=COM99"});
  Make().Start();
  view_.missing.insert(c.missingPicture);
  clock_.now = 1234;
  // A cycle has run to its end before this press.
  for (CycleEvent step : {CycleEvent::OperatorClick, CycleEvent::AutomaticRelease, CycleEvent::ClosingPress,
                          CycleEvent::AutomaticRelease})
    S().Cycle.Apply(step, 0);
  ASSERT_EQ(S().Cycle.Phase(), CyclePhase::Done);
  emulator_->RunUiHandler([&] { emulator_->ToggleRemote(); });
  EXPECT_TRUE(S().Cycle.Requested());
  EXPECT_EQ(port_->dtr, c.lineOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOutputOnColour);
  EXPECT_EQ(S().Cycle.RemoteHeld(), c.remoteHeld);
  EXPECT_EQ(S().Cycle.PressTick(), c.pressTickTaken ? 1234u : 0u);
  EXPECT_EQ(view_.pictures[PictureControl::Barrier], c.barrierPicture);
  EXPECT_EQ(prompts_.errors.size(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DtrToggle,
    ::testing::Values(DtrCase{"open", true, "", true, true, true, "pic/Nice Signo 6_open.bmp", 0},
                      DtrCase{"closed_port_only_changes_display", false, "", false, true, true,
                              "pic/Nice Signo 6_open.bmp", 0},
                      // The press is made and timed although its picture is missing: the button
                      // is never left pressed with nothing to release it.
                      DtrCase{"missing_optron2_on", true, "pic/optron2_on.bmp", true, true, true, "", 1},
                      DtrCase{"missing_open_barrier", true, "pic/Nice Signo 6_open.bmp", true, true, true, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Outputs, PressTickIsReadAfterThePictureLoads) {
  Start();
  view_.onLoad = [&] { clock_.now += 10; };
  emulator_->ToggleRemote();
  EXPECT_EQ(S().Cycle.PressTick(), 20u);  // two loads before the tick is read
}

// The closing press closed the barrier; the release moves nothing, so the picture stays as it is.
TEST_F(Outputs, DtrOffDuringTheClosingPressReleasesTheRemoteAndEndsTheCycle) {
  Start();
  emulator_->ToggleRemote();
  S().Cycle.Apply(CycleEvent::AutomaticRelease, 0);  // the cycle is at its closing press
  S().Cycle.Apply(CycleEvent::ClosingPress, 0);
  ASSERT_EQ(S().Cycle.Phase(), CyclePhase::ClosingPress);
  view_.log.clear();
  emulator_->ToggleRemote();
  EXPECT_FALSE(S().Cycle.RemoteHeld());
  EXPECT_FALSE(port_->dtr);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 1);
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::Idle);  // ended early: no closing press is due any more
  EXPECT_EQ(view_.log, (std::vector<std::string>{"colour DTR black", "picture pic/optron2_off.bmp",
                                                  "picture pic/pult_off.bmp"}));
  EXPECT_FALSE(S().Cycle.BarrierOpen());
}

struct PeriodCase {
  std::string line;
  std::int32_t period;
  bool started;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.line; }

class TxPeriod : public EmulatorFixture, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TxPeriod, StartsTheTimerWithTheIntervalOrShowsWhyTransmissionStaysOff) {
  WriteSettings({"PORT=COM3", GetParam().line});
  Make().Start();
  emulator_->RunUiHandler([&] { emulator_->ToggleTransmission(); });
  EXPECT_EQ(timers_.startedPeriods, (std::vector<std::int32_t>{GetParam().period}));
  EXPECT_EQ(timers_.Running(), GetParam().started);
  // TX shows on only while something is being sent.
  EXPECT_EQ(S().TxOn, GetParam().started);
  EXPECT_EQ(view_.ColourOf(Indicator::Tx), GetParam().started ? kOutputOnColour : kOffColour);
  if (GetParam().started) {
    EXPECT_TRUE(prompts_.errors.empty());
  } else {
    ASSERT_EQ(prompts_.errors.size(), 1u);
    EXPECT_EQ(prompts_.errors[0], "Передача не включена: период TX_INTERVAL=" + std::to_string(GetParam().period) +
                                      " мс вне пределов от 1 до 1000000 мс.");
  }
  emulator_->RunUiHandler([&] { emulator_->ToggleTransmission(); });  // the next press tries again
  EXPECT_EQ(timers_.startedPeriods.size(), GetParam().started ? 1u : 2u);
  EXPECT_FALSE(timers_.Running());
  EXPECT_FALSE(S().TxOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Tx), kOffColour);
}

INSTANTIATE_TEST_SUITE_P(Cases, TxPeriod,
                         ::testing::Values(PeriodCase{"TX_INTERVAL=250", 250, true},
                                           PeriodCase{"NO_INTERVAL=1", 1000, true},
                                           PeriodCase{"TX_INTERVAL=0", 0, false},
                                           PeriodCase{"TX_INTERVAL=-5", -5, false},
                                           PeriodCase{"TX_INTERVAL=1000001", 1000001, false}));

struct TxCharCase {
  const char* name;
  std::vector<std::string> fileLines;
  std::string hint;
  std::vector<std::string> sent;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const TxCharCase& c, std::ostream* os) { *os << c.name; }

class TransmitTickCases : public EmulatorFixture, public ::testing::WithParamInterface<TxCharCase> {};

TEST_P(TransmitTickCases, ReloadsTheFileSendsTheTextAndSetsTheHint) {
  Start();
  emulator_->ToggleTransmission();
  WriteSettings(GetParam().fileLines);  // edited while running: the tick reloads it
  timers_.FireAll();
  EXPECT_EQ(view_.txHints, (std::vector<std::string>{GetParam().hint}));
  EXPECT_EQ(port_->written, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransmitTickCases,
    ::testing::Values(TxCharCase{"default", {"TX_CHAR=FE"}, "Enable transmission of the packet $FE", {"FE"}},
                      TxCharCase{"edited", {"TX_CHAR=A5"}, "Enable transmission of the packet $A5", {"A5"}},
                      TxCharCase{"blanks_kept", {"TX_CHAR= FE "}, "Enable transmission of the packet $ FE ", {" FE "}},
                      TxCharCase{"no_line", {"PORT=COM3"}, "Enable transmission of the packet $", {}},
                      TxCharCase{"cut_to_buffer", {"TX_CHAR=" + std::string(300, 'Z')},
                                 "Enable transmission of the packet $" + std::string(300, 'Z'),
                                 {std::string(255, 'Z')}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Outputs, TickEditOfIntervalWaitsForTheNextSwitchOnAndReloadSurvivesShutdown) {
  Start({"Check Period In Seconds=5"});
  emulator_->ToggleTransmission();
  WriteSettings({"PORT=COM3", "TX_CHAR=FE", "TX_INTERVAL=40", "Check Period In Seconds=9"});
  EXPECT_EQ(timers_.startedPeriods.back(), 1000);
  timers_.FireAll();
  EXPECT_EQ(S().CheckPeriodSec, 5);  // only read at start-up
  emulator_->ToggleTransmission();
  emulator_->ToggleTransmission();
  EXPECT_EQ(timers_.startedPeriods.back(), 40);
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("Check Period In Seconds=9\r\n"), std::string::npos);
}

TEST_F(Outputs, FailedWriteOrReloadInATickIsSilentAndTransmissionGoesOn) {
  Start();
  emulator_->ToggleTransmission();
  port_->failWrite = true;
  timers_.FireAll();
  std::filesystem::remove(path_);  // the reload fails: the packet goes out as last read
  port_->failWrite = false;
  timers_.FireAll();
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(port_->written, (std::vector<std::string>{"FE"}));
  EXPECT_TRUE(timers_.Running());
}

TEST_F(Outputs, TickWithThePortClosedSendsNothingButSetsTheHint) {
  WriteSettings({"PORT=COM99", "TX_CHAR=FE"});
  Make().Start();
  emulator_->ToggleTransmission();
  timers_.FireAll();
  EXPECT_TRUE(port_->written.empty());
  EXPECT_EQ(view_.txHints.size(), 1u);
}

// No port, no pretending: the outputs that only the window can show say so once, in a balloon
// naming the way to a port, until a port opens; the journal marks such changes.
TEST_F(Outputs, WithNoPortTheFirstClickSaysSoOnceAndTheJournalMarksTheChanges) {
  WriteSettings({"PORT=COM99"});
  Make();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  emulator_->Start();
  ASSERT_TRUE(tray_.balloons.empty());
  emulator_->ToggleRemote();
  ASSERT_EQ(tray_.balloons.size(), 1u);
  EXPECT_EQ(tray_.balloons[0].first, emulator_text::kNoPortBalloon);
  EXPECT_NE(tray_.balloons[0].first.find("«Выбрать порт...»"), std::string::npos);
  EXPECT_NE(tray_.balloons[0].first.find("двойной щелчок по разъёму"), std::string::npos);
  EXPECT_EQ(tray_.balloons[0].second, emulator_text::kBalloonTitle);
  emulator_->ToggleRemote();
  emulator_->ToggleTransmission();
  emulator_->ToggleTransmission();
  EXPECT_EQ(tray_.balloons.size(), 1u) << "once";
  EXPECT_EQ(recorded.Starting("no port"),
            (std::vector<std::string>{"no port: DTR 1 operator", "no port: DTR 0 operator", "no port: TX 1 operator",
                                      "no port: TX 0 operator"}));
  EXPECT_TRUE(recorded.Starting("press").empty());
  EXPECT_TRUE(recorded.Starting("output TX").empty());
  // A port opens, and goes again: the next click without one is told again.
  prompts_.answer = "COM3";
  emulator_->SelectPort();
  emulator_->ToggleTransmission();
  emulator_->ToggleTransmission();
  EXPECT_EQ(tray_.balloons.size(), 1u);
  prompts_.answer = "COM98";
  emulator_->SelectPort();
  emulator_->ToggleRemote();
  EXPECT_EQ(tray_.balloons.size(), 2u);
}

}  // namespace
