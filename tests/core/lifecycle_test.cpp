#include <cerrno>
#include <cstring>

#include "emulator_fixture.h"
#ifndef _WIN32
#include "unprivileged_user.h"
#endif

namespace {

using Lifecycle = EmulatorFixture;

TEST_F(Lifecycle, StartUpRunsItsStepsInOrderAndSwitchesRtsOnThroughTheToggle) {
  WriteSettings({"PORT= COM3 ", "RTS=0", "DTR=1", "TX_EN=1", "Check Period In Seconds=7",
                 "Check Interval In Seconds=2"});
  LogAllSteps();
  Make().Start();
  EXPECT_EQ(steps_, (StepLog{std::string("tray add ") + emulator_text::kTrayTip,
                             "prompts message О программе...", "settings path", "check-timer start 100",
                             "port settings 9600 8", "port name COM3", "port open COM3",
                             std::string("tray tip ") + emulator_text::kTrayTip + " - COM3", "port dtr off",
                             "port rts off", "view colour RTS lime", "port rts on"}));
  ASSERT_EQ(prompts_.messages.size(), 1u);  // only the information box: the port opened
  EXPECT_EQ(prompts_.messages[0].caption, "О программе...");
  EXPECT_EQ(prompts_.messages[0].text,
            "Интерактивный эмулятор контроля шлагбаума NiceSigno-6 по RS-232/USB\nАвтор: Вирелан\n"
            "https://example.org/barrier-emulator");
  EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(S().PortName, "COM3");
  EXPECT_EQ(S().CheckPeriodSec, 7);
  EXPECT_EQ(S().CheckIntervalSec, 2);
  EXPECT_TRUE(checkTimer_.running);
  EXPECT_EQ(checkTimer_.interval, 100);
  // Saved line states are never read back: DTR and TX stay off, RTS is switched on.
  EXPECT_TRUE(S().RtsOn);
  EXPECT_FALSE(S().Cycle.Requested());
  EXPECT_FALSE(S().TxOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Rts), kOutputOnColour);
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOffColour);
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(Lifecycle, FirstRunCreatesDefaultsAndReportsTheMissingPortOnce) {
  prompts_.cancel = true;  // the chooser that follows the box is cancelled
  Make().Start();  // no file: defaults with COM1, which the fake cannot open
  EXPECT_EQ(ReadSettingsBytes().substr(0, 11), "PORT=COM1\r\n");
  EXPECT_EQ(S().PortName, "COM1");
  EXPECT_EQ(S().CheckPeriodSec, 5);
  EXPECT_EQ(S().CheckIntervalSec, 1);
  ASSERT_EQ(prompts_.messages.size(), 2u);
  EXPECT_EQ(prompts_.messages[1].text, "COM порт занят или не существует!");
  EXPECT_EQ(prompts_.messages[1].caption, "Выберите другой...");
  EXPECT_EQ(prompts_.messages[1].icon, MessageIcon::Information);
  EXPECT_TRUE(prompts_.errors.empty());  // the layer's own text is never shown
  EXPECT_EQ(prompts_.queries, std::vector<std::string>{"COM1"}) << "the chooser follows the box";
  EXPECT_TRUE(checkTimer_.running);
  EXPECT_FALSE(S().RtsOn);
  EXPECT_EQ(view_.ColourOf(Indicator::Rts), kOffColour);
}

TEST_F(Lifecycle, AnEndAskedForDuringTheStartupBoxStopsStartupBeforeSettingsAndPort) {
  // A file with a port the fake opens: without the stop, start-up would open it.
  WriteSettings({"PORT=COM3", "RTS=0"});
  const std::string before = ReadSettingsBytes();
  LogAllSteps();
  prompts_.duringMessage = [this] { view_.endRequested = true; };  // SIGTERM while the box is up
  Make().Start();
  EXPECT_EQ(steps_, (StepLog{std::string("tray add ") + emulator_text::kTrayTip,
                             "prompts message О программе..."}));
  EXPECT_EQ(port_->created, 0);
  EXPECT_FALSE(checkTimer_.running);
  emulator_->Shutdown();
  EXPECT_EQ(ReadSettingsBytes(), before);  // nothing was read, so nothing is written back
  EXPECT_TRUE(prompts_.errors.empty());
}

TEST_F(Lifecycle, AnEndAskedForWithoutAFileCreatesNoDefaultsThatWouldNameCom1) {
  prompts_.duringMessage = [this] { view_.endRequested = true; };
  Make().Start();
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(port_->created, 0);
  emulator_->Shutdown();
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(Lifecycle, ShutdownWritesTheFourKeysInPlaceAndKeepsEverythingElse) {
  WriteSettings({"; comment", "port=COM3", "TX_CHAR=A5", "Unknown=x", "Author=\xC2\xE8"});
  Make().Start();
  emulator_->ToggleTransmission();  // transmission on
  emulator_->Shutdown();
  EXPECT_EQ(ReadSettingsBytes(),
            "; comment\r\nPORT=COM3\r\nTX_CHAR=A5\r\nUnknown=x\r\nAuthor=\xC2\xE8\r\nTX_EN=1\r\nRTS=1\r\nDTR=0\r\n");
  EXPECT_FALSE(timers_.Running());
  EXPECT_FALSE(checkTimer_.running);
  EXPECT_EQ(port_->log.back(), "close");
  EXPECT_EQ(S().Port, nullptr);
  EXPECT_EQ(S().Settings, nullptr);
}

TEST_F(Lifecycle, EditsMadeToTheFileWhileRunningSurviveTheShutdownSave) {
  WriteSettings({"PORT=COM3", "TX_CHAR=FE", "Check Period In Seconds=5"});
  Make().Start();
  emulator_->ToggleRemote();  // DTR on
  // The operator edits the file meanwhile, even the port line the program owns.
  WriteSettings({"PORT=COM7", "TX_CHAR=A5", "Check Period In Seconds=9", "Note=added"});
  emulator_->Shutdown();
  EXPECT_EQ(ReadSettingsBytes(),
            "PORT=COM3\r\nTX_CHAR=A5\r\nCheck Period In Seconds=9\r\nNote=added\r\nTX_EN=0\r\nRTS=1\r\nDTR=1\r\n");
}

TEST_F(Lifecycle, EmptyPortNameDeletesThePortLineAtShutdown) {
  WriteSettings({"A=1", "PORT=  ", "B=2"});
  Make().Start();
  EXPECT_EQ(S().PortName, "");
  emulator_->Shutdown();
  EXPECT_EQ(ReadSettingsBytes(), "A=1\r\nB=2\r\nTX_EN=0\r\nRTS=0\r\nDTR=0\r\n");
}

TEST_F(Lifecycle, SettingsThatCannotBeLoadedAreShownAndNeverOverwritten) {
  // A directory where the file should be: it exists but cannot be read as a file.
  std::filesystem::create_directory(path_);
  Make().Start();
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_NE(prompts_.errors[0].find(path_), std::string::npos) << prompts_.errors[0];
  EXPECT_FALSE(checkTimer_.running);  // the later steps were skipped
  EXPECT_EQ(port_->created, 0);
  emulator_->Shutdown();
  EXPECT_TRUE(std::filesystem::is_directory(path_));
  EXPECT_EQ(prompts_.errors.size(), 1u);
}

TEST_F(Lifecycle, FailedSaveIsShownSkipsTheRestAndStillStopsTheTimers) {
  Start();
  emulator_->ToggleTransmission();
  ::chmod(dir_.c_str(), 0500);
  std::filesystem::remove(path_);  // root may write anywhere: make the rename target a directory
  std::filesystem::create_directory(path_);
  emulator_->Shutdown();
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_EQ(prompts_.errors[0].back(), '.');
  EXPECT_NE(port_->log.back(), "close");  // the port close step was skipped
  EXPECT_FALSE(timers_.Running());
  EXPECT_FALSE(checkTimer_.running);
  ::chmod(dir_.c_str(), 0700);
}

TEST_F(Lifecycle, FailedPortCloseAtShutdownIsShown) {
  Start();
  port_->failClose = true;
  emulator_->Shutdown();
  EXPECT_EQ(prompts_.errors, (std::vector<std::string>{"Ошибка функции EscapeCommFunction."}));
  EXPECT_NE(ReadSettingsBytes().find("RTS=1\r\n"), std::string::npos);  // saved before the close
}

#ifndef _WIN32  // MinGW's std::filesystem makes no links
TEST_F(Lifecycle, ASettingsLinkToAMissingFileGetsTheFileCreatedAndStaysALink) {
  std::filesystem::create_directory(dir_ + "/kept");
  std::filesystem::create_symlink("kept/barrier.ini", path_);
  Make().Start();
  EXPECT_TRUE(prompts_.errors.empty()) << prompts_.errors[0];
  EXPECT_TRUE(checkTimer_.running);  // start-up went on past the load
  emulator_->Shutdown();
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(ReadSettingsBytes().substr(0, 11), "PORT=COM1\r\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ + "/kept/barrier.ini"));
}
#endif  // !_WIN32

// One box at a time, but every error is journalled: one that comes while a box is open is
// recorded then, and a tick's failure that waits for its box is recorded once.
TEST_F(Lifecycle, AnErrorWhileABoxIsOpenIsJournalledThoughNotShown) {
  Start();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  emulator_->ToggleRemote();
  port_->failSetLines = true;  // from now on the release fails at every tick
  prompts_.duringErrorBox = [&] {
    prompts_.duringErrorBox = nullptr;
    emulator_->RunUiHandler([] { throw EmulatorError("second failure"); });  // a click meanwhile
    for (int i = 0; i < 15; ++i) {  // the release falls due and fails while the box is open
      clock_.now += 100;
      checkTimer_.Fire();
      poster_.RunAll();
    }
  };
  emulator_->RunUiHandler([] { throw EmulatorError("first failure"); });
  for (int i = 0; i < 5; ++i) {
    clock_.now += 100;
    checkTimer_.Fire();
    poster_.RunAll();
  }
  EXPECT_EQ(prompts_.errors, (std::vector<std::string>{"first failure.", "Ошибка функции EscapeCommFunction."}));
  EXPECT_EQ(recorded.Starting("error"),
            (std::vector<std::string>{"error first failure", "error second failure",
                                      "error Ошибка функции EscapeCommFunction"}));
}

#ifndef _WIN32  // rights of a POSIX user
// The folder the settings go into cannot be created: the box says why, not that a file is missing.
TEST_F(Lifecycle, ASettingsFolderThatCannotBeCreatedIsReportedWithTheRealCause) {
  // A parent folder the program may not write into: another user's for root, read-only otherwise.
  const std::string parent = dir_ + "/config";
  std::filesystem::create_directory(parent);
  using std::filesystem::perms;
  const perms readAndSearch = perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                              perms::others_read | perms::others_exec;
  std::filesystem::permissions(dir_, readAndSearch | perms::owner_write);
  std::filesystem::permissions(parent, readAndSearch);
  const std::string settings = parent + "/barrier-emulator/settings.ini";
  path_ = settings;
  Make();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  {
    AsUnprivilegedUser user;
    emulator_->Start();
  }
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_EQ(prompts_.errors[0], "Cannot open file \"" + settings + "\". " + std::strerror(EACCES) + ".");
  EXPECT_EQ(recorded.Starting("error"),
            (std::vector<std::string>{"error Cannot open file \"" + settings + "\". " + std::strerror(EACCES) + " (" +
                                      std::strerror(EACCES) + " (errno " + std::to_string(EACCES) + "))"}));
}
#endif  // !_WIN32

}  // namespace
