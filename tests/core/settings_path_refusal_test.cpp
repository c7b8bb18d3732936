// The settings are kept in a regular file only: Windows' device names are known for what they
// are, and a FIFO named as the settings path is refused at once, for reading and for saving,
// rather than waited on (an open of a FIFO waits for its other end). The device, socket and owner
// cases run on the real program as root (settings_path_test.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "base/errors.h"
#include "settings/settings_list.h"
#include "settings/settings_path_refusal.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

TEST(WindowsDeviceName, TheReservedNamesInEveryFolderAndSpellingAreKnownOrdinaryNamesAreNot) {
  struct Case {
    const char* path;
    bool device;
  };
  const Case cases[] = {
      {"NUL", true},           {"nul", true},          {"C:\\bench\\NUL", true},   {"C:\\bench\\con.ini", true},
      {"COM1", true},          {"c:/x/com9.txt", true}, {"LPT3", true},            {"AUX.", true},
      {"PRN ", true},          {"C:\\x\\nul .ini", true}, {"CONIN$", true},        {"\\\\.\\COM12", true},
      {"\\\\.\\PhysicalDrive0", true}, {"\\\\?\\GLOBALROOT\\Device\\Null", true},
      {"settings.ini", false}, {"C:\\bench\\settings.ini", false}, {"COM10", false}, {"console.ini", false},
      {"C:\\NUL\\settings.ini", false}, {"null.ini", false}, {"\\\\?\\C:\\bench\\settings.ini", false},
      {"COMX", false},         {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWindowsDeviceName(c.path), c.device) << '"' << c.path << '"';
}

TEST(SettingsPathRefusal, TheTextsSayWhatWasRefusedAndWhy) {
  const std::string fifo = NotARegularSettingsFile("/x/settings.ini", NonRegularKind::Fifo).what();
  EXPECT_NE(fifo.find("\"/x/settings.ini\""), std::string::npos) << fifo;
  EXPECT_NE(fifo.find("именованный канал"), std::string::npos) << fifo;
  EXPECT_FALSE(CauseOf(NotARegularSettingsFile("/x", NonRegularKind::Device)).Known());  // the program's own refusal
  EXPECT_NE(std::string(SettingsFileOfAnotherUser("/x").what()).find("другому пользователю"), std::string::npos);
  EXPECT_NE(std::string(WindowsDeviceSettingsPath("NUL").what()).find("NUL"), std::string::npos);
}

#ifndef _WIN32
// Runs `use` on a thread; a call that hangs on the FIFO is freed by opening its other end, so
// that the test fails rather than hangs.
template <typename Use>
std::string RefusalWithin(const std::string& fifo, Use use) {
  auto done = std::async(std::launch::async, [&]() -> std::string {
    try {
      use();
    } catch (const FileError& e) {
      return e.what();
    }
    return "not refused";
  });
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // both ends: frees a reader and a writer
    done.wait();
    if (other >= 0) ::close(other);
    return "waited on the FIFO";
  }
  return done.get();
}

TEST(SettingsPathRefusal, AFifoIsRefusedAtOnceForReadingAndForSavingAndStaysAFifo) {
  TempDir dir;
  const std::string fifo = dir.Path() + "/settings.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  SettingsList settings(std::vector<std::string>{"PORT=SIM"});
  const std::string loading = RefusalWithin(fifo, [&] { settings.LoadSettings(fifo); });
  EXPECT_NE(loading.find("именованный канал"), std::string::npos) << loading;
  const std::string saving = RefusalWithin(fifo, [&] { settings.SaveSettings(fifo); });
  EXPECT_NE(saving.find("именованный канал"), std::string::npos) << saving;
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(settings.Lines(), std::vector<std::string>{"PORT=SIM"});
}

TEST(SettingsPathRefusal, AFolderIsRefusedAndNotReplaced) {
  TempDir dir;
  const std::string folder = dir.Path() + "/settings.ini";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  SettingsList settings(std::vector<std::string>{"PORT=SIM"});
  EXPECT_THROW(settings.LoadSettings(folder), FileError);
  try {
    settings.SaveSettings(folder);
    ADD_FAILURE() << "saved over a folder";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("это папка"), std::string::npos) << e.what();
  }
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}
#endif

}  // namespace
