// Where the settings file goes: beside the executable in the portable layout, else the user's
// XDG configuration directory (created on the way).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "settings/settings_file.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {
// Passed as ChooseSettingsPath's writability test: Writable calls every directory writable and
// ReadOnly none, whatever the disk says.
bool Writable(const std::string&) { return true; }
bool ReadOnly(const std::string&) { return false; }

class SettingsLocationTest : public ::testing::Test {
 protected:
  TempDir temp_;
  // The trailing slash is kept, so the expected paths append "settings.ini" with no separator.
  std::string exe_ = temp_.Path() + "/usr/bin/";
  std::string home_ = temp_.Path() + "/home/user";
  void SetUp() override {
    fs::create_directories(exe_);
    fs::create_directories(home_);
  }
};
}  // namespace

TEST_F(SettingsLocationTest, WritableExecutableDirectoryIsThePortableLayout) {
  // The brace list gives the executable directory, the XDG value ("" when unset) and the home
  // directory.
  EXPECT_EQ(ChooseSettingsPath({exe_, "", home_}, &Writable), exe_ + "settings.ini");
  EXPECT_FALSE(fs::exists(home_ + "/.config")) << "nothing is created for the portable layout";
}

// An existing file beside the executable is chosen even when its directory is read-only and an XDG
// value is given.
TEST_F(SettingsLocationTest, ExistingFileBesideAReadOnlyExecutableWins) {
  std::ofstream(exe_ + "settings.ini") << "PORT=SIM\r\n";
  EXPECT_EQ(ChooseSettingsPath({exe_, temp_.Path() + "/xdg", home_}, &ReadOnly), exe_ + "settings.ini");
}

TEST_F(SettingsLocationTest, ReadOnlyExecutableDirectoryUsesXdgConfigHomeAndCreatesIt) {
  const std::string xdg = temp_.Path() + "/xdg/config";
  const std::string path = ChooseSettingsPath({exe_, xdg, home_}, &ReadOnly);
  EXPECT_EQ(path, xdg + "/barrier-emulator/settings.ini");
  ASSERT_TRUE(fs::is_directory(xdg + "/barrier-emulator"));
  struct stat st {};
  ASSERT_EQ(::stat((xdg + "/barrier-emulator").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a new configuration directory is private";
}

// These system directories are passed over even when reported writable, and both give the same
// path under the home directory.
TEST_F(SettingsLocationTest, RootNeverWritesIntoTheSystemsDirectories) {
  const std::string path = ChooseSettingsPath({"/usr/bin/", "", home_}, &Writable);
  EXPECT_EQ(path, home_ + "/.config/barrier-emulator/settings.ini");
  EXPECT_EQ(ChooseSettingsPath({"/usr/local/bin/", "", home_}, &Writable), path);
}

// A relative value is treated as unset. The second pass finds the directory made by the first, so
// an existing directory must not make the call fail.
TEST_F(SettingsLocationTest, UnsetOrRelativeXdgConfigHomeMeansDotConfig) {
  for (const std::string xdg : {"", "relative/config"}) {
    SCOPED_TRACE(xdg);
    EXPECT_EQ(ChooseSettingsPath({exe_, xdg, home_}, &ReadOnly),
              home_ + "/.config/barrier-emulator/settings.ini");
    EXPECT_TRUE(fs::is_directory(home_ + "/.config/barrier-emulator"));
  }
}

// getline stops at LF, so the CR still on the line shows that the file's bytes were not rewritten.
TEST_F(SettingsLocationTest, ExistingConfigurationDirectoryIsKept) {
  fs::create_directories(home_ + "/.config/barrier-emulator");
  std::ofstream(home_ + "/.config/barrier-emulator/settings.ini") << "PORT=SIM\r\n";
  EXPECT_EQ(ChooseSettingsPath({exe_, "", home_}, &ReadOnly), home_ + "/.config/barrier-emulator/settings.ini");
  std::ifstream in(home_ + "/.config/barrier-emulator/settings.ini");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "PORT=SIM\r");
}
