#include "emulator_fixture.h"

namespace {

using SelectPortTest = EmulatorFixture;

// Cancel, Esc or closing the dialog leave the bench exactly as it was: no close and re-open, and
// RTS (the beam sensor's power) untouched.
TEST_F(SelectPortTest, CancelChangesNothing) {
  Start();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  emulator_->ToggleTransmission();
  prompts_.cancel = true;
  port_->log.clear();
  emulator_->SelectPort();
  EXPECT_EQ(prompts_.queries, (std::vector<std::string>{"COM3"}));
  EXPECT_TRUE(port_->log.empty());
  EXPECT_TRUE(S().RtsOn);
  EXPECT_TRUE(port_->rts);
  EXPECT_TRUE(timers_.Running()) << "the transmission goes on";
  EXPECT_EQ(prompts_.messages.size(), 1u) << "the start-up box only";
  EXPECT_TRUE(recorded.Starting("port").empty());
}

// A port chosen later keeps RTS as the operator had it; only the first open of the run switches
// it on.
TEST_F(SelectPortTest, ChoosingAPortKeepsRtsAsTheOperatorHadIt) {
  for (bool rtsOn : {true, false}) {
    SCOPED_TRACE(rtsOn ? "RTS on" : "RTS off");
    Start();
    if (!rtsOn) emulator_->ToggleRts();
    for (const char* chosen : {"COM3", "SIM"}) {
      prompts_.answer = chosen;
      emulator_->SelectPort();
      EXPECT_EQ(S().RtsOn, rtsOn) << chosen;
      EXPECT_EQ(port_->rts, rtsOn) << chosen;
      EXPECT_EQ(view_.ColourOf(Indicator::Rts), rtsOn ? kOutputOnColour : kOffColour) << chosen;
    }
    emulator_->Shutdown();
  }
}

TEST_F(SelectPortTest, EmptyAnswerIsRefusedAndThePortStaysAsItWas) {
  Start();
  prompts_.answer = "";
  port_->log.clear();
  emulator_->SelectPort();
  ASSERT_EQ(prompts_.messages.size(), 2u);
  EXPECT_EQ(prompts_.messages[1].text, "COM порт не выбран");
  EXPECT_EQ(prompts_.messages[1].caption, "Отмена...");
  EXPECT_EQ(prompts_.messages[1].icon, MessageIcon::None);
  EXPECT_TRUE(port_->log.empty());
  EXPECT_EQ(S().PortName, "COM3");
}

TEST_F(SelectPortTest, BlankAnswerBecomesAnEmptyNameThatFailsToOpen) {
  Start();
  prompts_.answer = "   ";
  emulator_->SelectPort();
  EXPECT_EQ(S().PortName, "");
  EXPECT_EQ(prompts_.messages.back().text, "COM порт занят или не существует!");
}

TEST_F(SelectPortTest, AnotherPortIsTrimmedOpenedAndRemembered) {
  Start();
  prompts_.answer = "\tSIM \r\n";
  emulator_->SelectPort();
  EXPECT_EQ(S().PortName, "SIM");
  EXPECT_TRUE(S().RtsOn);  // as it was
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("PORT=SIM\r\n"), std::string::npos);
}

TEST_F(SelectPortTest, PortThatFailsKeepsTheIndicatorsLit) {
  Start();
  emulator_->ToggleRemote();  // DTR on
  prompts_.answer = "COM99";
  emulator_->SelectPort();
  EXPECT_EQ(prompts_.messages.back().text, "COM порт занят или не существует!");
  EXPECT_EQ(prompts_.messages.back().icon, MessageIcon::Information);
  EXPECT_TRUE(S().RtsOn);
  EXPECT_TRUE(S().Cycle.Requested());
  EXPECT_EQ(view_.ColourOf(Indicator::Rts), kOutputOnColour);
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOutputOnColour);
  EXPECT_FALSE(port_->rts);  // although no line is driven any more
  EXPECT_FALSE(port_->dtr);
}

TEST_F(SelectPortTest, TransmissionStopsButItsIndicatorStaysLit) {
  Start();
  emulator_->ToggleTransmission();
  ASSERT_TRUE(timers_.Running());
  prompts_.answer = "COM3";  // the same port, chosen again
  emulator_->SelectPort();
  EXPECT_FALSE(timers_.Running());
  EXPECT_TRUE(S().TxOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Tx), kOutputOnColour);
  emulator_->ToggleTransmission();  // the next click only switches TxOn off
  EXPECT_FALSE(timers_.Running());
  emulator_->ToggleTransmission();  // the one after starts a new timer
  EXPECT_TRUE(timers_.Running());
}

TEST_F(SelectPortTest, FailedCloseEndsTheHandlerAndKeepsPortAndName) {
  Start();
  port_->failClose = true;
  prompts_.answer = "SIM";
  emulator_->RunUiHandler([&] { emulator_->SelectPort(); });
  EXPECT_EQ(prompts_.errors, (std::vector<std::string>{"Ошибка функции EscapeCommFunction."}));
  EXPECT_EQ(S().PortName, "COM3");
  EXPECT_TRUE(S().Port->IsOpen());
}

TEST_F(SelectPortTest, DtrAndTheRemoteAreNotTouchedByAReopen) {
  Start();
  emulator_->ToggleRemote();
  const auto pressTick = S().Cycle.PressTick();
  clock_.now += 5000;
  prompts_.answer = "COM3";
  emulator_->SelectPort();
  EXPECT_TRUE(S().Cycle.Requested());
  EXPECT_TRUE(S().Cycle.RemoteHeld());
  EXPECT_EQ(S().Cycle.PressTick(), pressTick);
  EXPECT_FALSE(port_->dtr);  // the re-open switched the line itself off
}

TEST_F(SelectPortTest, ANameIsStoredInTheFilesCodePageAndShownBackAsTyped) {
  Start();
  port_->openableNames.insert("\xCF\xEE\xF0\xF2");  // "Порт" in Windows-1251
  prompts_.answer = "Порт";
  emulator_->SelectPort();
  EXPECT_EQ(S().PortName, "\xCF\xEE\xF0\xF2");
  EXPECT_TRUE(S().Port->IsOpen());
  prompts_.cancel = true;
  emulator_->SelectPort();
  EXPECT_EQ(prompts_.queries.back(), "Порт");
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("PORT=\xCF\xEE\xF0\xF2\r\n"), std::string::npos);
}

struct RefusedNameCase {
  std::string typed, message;
};
void PrintTo(const RefusedNameCase& c, std::ostream* os) { *os << c.message; }

class RefusedPortName : public EmulatorFixture, public ::testing::WithParamInterface<RefusedNameCase> {};

TEST_P(RefusedPortName, IsExplainedAndChangesNothing) {
  Start();
  port_->log.clear();
  prompts_.answer = GetParam().typed;
  emulator_->RunUiHandler([&] { emulator_->SelectPort(); });
  EXPECT_EQ(prompts_.errors, std::vector<std::string>{GetParam().message + "."});
  EXPECT_TRUE(port_->log.empty());  // the port stayed open as it was
  EXPECT_EQ(S().PortName, "COM3");
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("PORT=COM3\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPortName,
    ::testing::Values(RefusedNameCase{"COM3\nRTS=1", emulator_text::kPortNameLineBreak},
                      RefusedNameCase{"COM3\rX", emulator_text::kPortNameLineBreak},
                      RefusedNameCase{"COM\xE2\x82\xAC\xE4\xB8\xAD", emulator_text::kPortNameNotCp1251},
                      RefusedNameCase{"COM\xFF", emulator_text::kPortNameNotCp1251}));

// The box stays the one message for every failure; why the open failed is kept beside it for
// the shell and goes into the journal.
TEST_F(SelectPortTest, AFailedOpenKeepsTheLayersTextAndTheSystemsCause) {
  Start();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  EXPECT_EQ(S().PortOpenFailure, PortFailure{});
  port_->openFailureCause = ErrnoCause(EACCES);
  prompts_.answer = "/dev/ttyUSB7";
  emulator_->SelectPort();
  EXPECT_EQ(prompts_.messages.back().text, "COM порт занят или не существует!");
  EXPECT_EQ(S().PortOpenFailure, (PortFailure{serial_text::kMissingPort, ErrnoCause(EACCES)}));
  EXPECT_EQ(recorded.Starting("port open_failed"),
            std::vector<std::string>{"port open_failed /dev/ttyUSB7 (" + DescribeCause(ErrnoCause(EACCES)) + ")"});
  prompts_.answer = "COM3";
  emulator_->SelectPort();
  EXPECT_EQ(S().PortOpenFailure, PortFailure{}) << "an open that worked leaves no failure";
}

// The box keeps its two texts; beneath them the port's system name and why, as the platform
// explains it.
TEST_F(SelectPortTest, TheBoxSaysBeneathItsTextWhichPortAndWhy) {
  explainOpenFailure = [](const std::string& name, const SystemCause& cause) {
    return "Порт: " + name + " / " + std::to_string(cause.code);
  };
  Start();
  port_->openFailureCause = ErrnoCause(EACCES);
  prompts_.answer = "COM9";
  emulator_->SelectPort();
  EXPECT_EQ(prompts_.messages.back().text,
            "COM порт занят или не существует!\n\nПорт: COM9 / " + std::to_string(EACCES));
  EXPECT_EQ(prompts_.messages.back().caption, "Выберите другой...");
}

// At start-up a port that cannot be opened is followed by the chooser, again after each choice
// that fails, until one opens or the operator cancels; the first port opened powers RTS.
TEST_F(SelectPortTest, AFailedStartUpOffersTheChooserOnce) {
  prompts_.script = {"SIM"};
  Start({"PORT=COM7"});
  EXPECT_EQ(prompts_.queries, (std::vector<std::string>{"COM7"}));
  ASSERT_EQ(prompts_.messages.size(), 2u);  // the start-up box, then COM7's
  EXPECT_EQ(prompts_.messages[1].text, "COM порт занят или не существует!");
  EXPECT_EQ(S().PortName, "SIM");
  EXPECT_TRUE(S().Port->IsOpen());
  EXPECT_TRUE(S().RtsOn) << "the first port opened powers the beam sensor";
  EXPECT_TRUE(port_->rts);
}

TEST_F(SelectPortTest, AFailedStartUpsChooserEndsOnCancelOrAnEmptyAnswer) {
  for (std::optional<std::string> answer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    SCOPED_TRACE(answer ? "empty" : "cancel");
    prompts_ = FakePrompts{};
    prompts_.script = {answer};
    prompts_.cancel = false;
    prompts_.answer = "COM3";  // would open: never asked
    Start({"PORT=COM7"});
    EXPECT_EQ(prompts_.queries.size(), 1u);
    EXPECT_FALSE(S().Port->IsOpen());
    EXPECT_FALSE(S().RtsOn);
    // Later the menu's choice opens a port, and being the first it switches RTS on.
    emulator_->SelectPort();
    EXPECT_TRUE(S().Port->IsOpen());
    EXPECT_TRUE(S().RtsOn);
    emulator_->Shutdown();
  }
}

TEST_F(SelectPortTest, AChoiceAtStartUpThatFailsTooGetsTheBoxAndNoSecondChooser) {
  prompts_.script = {"COM8"};
  Start({"PORT=COM7"});
  EXPECT_EQ(prompts_.queries, (std::vector<std::string>{"COM7"}));
  ASSERT_EQ(prompts_.messages.size(), 3u);
  EXPECT_EQ(prompts_.messages[2].text, "COM порт занят или не существует!");
  EXPECT_EQ(S().PortName, "COM8");
}

TEST_F(SelectPortTest, AStartUpOnAWorkingPortAsksNothing) {
  Start();
  EXPECT_TRUE(prompts_.queries.empty());
}

}  // namespace
