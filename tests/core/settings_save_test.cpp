// The keys the program owns are in the settings file as soon as the operator changes them, not
// only after a clean exit: each test reads the file without shutting the emulator down, as after a
// crash or a kill.
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "emulator_fixture.h"

namespace {

using SettingsSave = EmulatorFixture;

// The file as the operator left it: lines the program does not own, a code-page letter, a key
// spelled in lower case; start-up then switches RTS on, which is saved as well.
const std::vector<std::string> kOperatorsFile = {"; comment", "port=COM3", "TX_CHAR=A5", "Unknown=x",
                                                 "Author=\xC2\xE8"};
const std::string kKeptLines = "; comment\r\nPORT=COM3\r\nTX_CHAR=A5\r\nUnknown=x\r\nAuthor=\xC2\xE8\r\n";

struct ChangeCase {
  const char* what;
  std::function<void(Emulator&, FakePrompts&)> change;  // none: the start-up itself
  std::string keys;  // the owned keys' lines right after the change
};

TEST_F(SettingsSave, EachChangeOfAnOwnedKeyIsInTheFileAtOnceAndTheRestStaysByteForByte) {
  const std::vector<ChangeCase> cases = {
      {"start-up switches RTS on", nullptr, "TX_EN=0\r\nRTS=1\r\nDTR=0\r\n"},
      {"RTS clicked off", [](Emulator& e, FakePrompts&) { e.ToggleRts(); }, "TX_EN=0\r\nRTS=0\r\nDTR=0\r\n"},
      {"the remote pressed", [](Emulator& e, FakePrompts&) { e.ToggleRemote(); }, "TX_EN=0\r\nRTS=1\r\nDTR=1\r\n"},
      {"transmission on", [](Emulator& e, FakePrompts&) { e.ToggleTransmission(); },
       "TX_EN=1\r\nRTS=1\r\nDTR=0\r\n"},
      // The new port opens and keeps RTS as it was (on since the start-up).
      {"another port chosen",
       [](Emulator& e, FakePrompts& p) {
         p.answer = " SIM ";
         e.SelectPort();
       },
       "TX_EN=0\r\nRTS=1\r\nDTR=0\r\n"},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(kOperatorsFile);
    Make().Start();
    if (c.change) {
      WriteSettings(kOperatorsFile);  // the start-up's own save undone: only the change counts
      c.change(*emulator_, prompts_);
    }
    EXPECT_TRUE(prompts_.errors.empty());
    std::string kept = kKeptLines;
    if (std::string(c.what) == "another port chosen") kept.replace(kept.find("COM3"), 4, "SIM");
    EXPECT_EQ(ReadSettingsBytes(), kept + c.keys);
    emulator_.reset();
  }
}

TEST_F(SettingsSave, ThePortChosenIsSavedBeforeTheBoxThatSaysItCannotBeOpened) {
  Start();
  std::string fileDuringTheBox;
  prompts_.duringMessage = [&] { fileDuringTheBox = ReadSettingsBytes(); };
  prompts_.answer = "/dev/ttyNOWHERE";
  emulator_->SelectPort();
  ASSERT_FALSE(prompts_.messages.empty());
  EXPECT_EQ(prompts_.messages.back().text, "COM порт занят или не существует!");
  EXPECT_NE(fileDuringTheBox.find("PORT=/dev/ttyNOWHERE\r\n"), std::string::npos) << fileDuringTheBox;
}

TEST_F(SettingsSave, EditsMadeToTheFileWhileRunningSurviveASaveOnChange) {
  Start();
  WriteSettings({"PORT=COM7", "TX_CHAR=A5", "Note=added"});
  emulator_->ToggleRemote();
  EXPECT_EQ(ReadSettingsBytes(), "PORT=COM3\r\nTX_CHAR=A5\r\nNote=added\r\nTX_EN=0\r\nRTS=1\r\nDTR=1\r\n");
}

TEST_F(SettingsSave, AStateChangeWhoseLineRequestFailsIsSavedAll) {
  Start();
  port_->failSetLines = true;
  emulator_->RunUiHandler([this] { emulator_->ToggleRts(); });
  ASSERT_EQ(prompts_.errors.size(), 1u);  // the request's failure, as before
  EXPECT_FALSE(S().RtsOn);
  EXPECT_NE(ReadSettingsBytes().find("RTS=0\r\n"), std::string::npos);
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(SettingsSave, AnOperationThatChangesNoOwnedKeyWritesNothing) {
  Start();
  const ino_t before = InodeOf(path_);  // every save renames a new file into place
  prompts_.answer = "";                 // the port dialog left empty: nothing chosen
  emulator_->SelectPort();
  port_->Unplug();
  emulator_->ToggleRemote();  // refused while the cable is out
  EXPECT_EQ(InodeOf(path_), before);
}

// The automation changes the operator's request too: the cycle's last release switches it off,
// and so does a return that finishes a closing hold the unplug cut short. The file follows at
// once, one save for each change of what it holds, none for the steps that change nothing in it.
TEST_F(SettingsSave, TheAutomationsChangesOfDtrAreSavedOnceEach) {
  clock_.now = 0;
  Start({"Check Period In Seconds=5", "Check Interval In Seconds=1"});
  port_->handlers.dsrChanged(true);
  // Each save writes the DTR line: the line is spoilt on disk behind the program's back, and a save
  // puts it right (file numbers do not tell saves apart on every system).
  const auto mark = [&] {
    std::string bytes = ReadSettingsBytes();
    const std::size_t at = bytes.find("DTR=");
    bytes.replace(at, bytes.find("\r\n", at) - at, "DTR=X");
    std::ofstream(path_, std::ios::trunc | std::ios::binary) << bytes;
  };
  const auto saved = [&] { return ReadSettingsBytes().find("DTR=X\r\n") == std::string::npos; };
  int saves = 0;
  std::vector<std::string> dtrInFile;
  auto tick = [&](int times) {
    for (int i = 0; i < times; ++i) {
      clock_.now += 100;
      checkTimer_.Fire();
      if (saved()) {
        ++saves;
        const std::string bytes = ReadSettingsBytes();
        dtrInFile.push_back(bytes.substr(bytes.find("DTR=")));
        mark();
      }
    }
  };
  emulator_->ToggleRemote();
  ASSERT_NE(ReadSettingsBytes().find("DTR=1\r\n"), std::string::npos);
  mark();
  tick(100);  // the whole cycle: release, closing press, its release, then rest
  ASSERT_EQ(S().Cycle.Phase(), CyclePhase::Done);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(dtrInFile, std::vector<std::string>{"DTR=0\r\n"});

  // A closing hold cut by an unplug: the return ends the cycle, and the file follows.
  emulator_->ToggleRemote();
  tick(63);  // into the closing press
  ASSERT_EQ(S().Cycle.Phase(), CyclePhase::ClosingPress);
  port_->Unplug();
  mark();
  port_->Replug();
  EXPECT_FALSE(S().Cycle.Requested());
  EXPECT_TRUE(saved());
  EXPECT_NE(ReadSettingsBytes().find("DTR=0\r\n"), std::string::npos);
}

TEST_F(SettingsSave, AFailedSaveIsJournalledAndShownOnceAndTheChangeStands) {
  Start();
  RecordedEvents recorded;
  emulator_->SetEvents(&recorded);
  // The rename target a directory: the save fails, even for root.
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  emulator_->ToggleRemote();
  emulator_->ToggleRemote();
  EXPECT_FALSE(S().Cycle.Requested());  // both clicks took effect
  EXPECT_TRUE(prompts_.errors.empty());  // the box waits for the event loop
  poster_.RunAll();
  ASSERT_EQ(prompts_.errors.size(), 1u);
  EXPECT_NE(prompts_.errors[0].find(path_), std::string::npos) << prompts_.errors[0];
  EXPECT_EQ(recorded.Starting("error").size(), 1u);

  // Writable again: the next change is saved, and a later failure is told again.
  std::filesystem::remove(path_);
  emulator_->ToggleRts();
  EXPECT_NE(ReadSettingsBytes().find("RTS=0\r\n"), std::string::npos);
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  emulator_->ToggleRts();
  poster_.RunAll();
  EXPECT_EQ(prompts_.errors.size(), 2u);
}

TEST_F(SettingsSave, SettingsThatCouldNotBeLoadedAreNeverReplacedByASaveOnChange) {
  std::filesystem::create_directory(path_);  // the load fails: start-up stops there
  Make().Start();
  ASSERT_EQ(prompts_.errors.size(), 1u);
  emulator_->RunUiHandler([this] { emulator_->ToggleTransmission(); });
  poster_.RunAll();
  EXPECT_TRUE(std::filesystem::is_directory(path_));
  EXPECT_FALSE(std::filesystem::exists(path_ + "/settings.ini.tmp"));
}

}  // namespace
