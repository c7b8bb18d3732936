// The settings' Win32 file calls for real, in a temporary folder: raw Windows-1251 bytes and CR LF
// through a load and a save, the atomic replace (a save killed at any moment leaves the old file
// or the new one), the readers' and the writer's locks, and where the file lives.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/win32/windows_text.h"
#include "settings/settings_file.h"
#include "settings/settings_file_system.h"
#include "settings/settings_list.h"
#include "settings/win32/windows_settings_location.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(fs::u8path(path), std::ios::binary) << bytes;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::u8path(folder))) names.push_back(entry.path().filename().u8string());
  std::sort(names.begin(), names.end());
  return names;
}

class Win32SettingsFile : public ::testing::Test {
 protected:
  TempDir temp_;
  std::string path_ = temp_.Path() + "\\settings.ini";
};

// Every byte but the zero, CR and LF (which end lines) goes through as it is, CP1251 letters too.
TEST_F(Win32SettingsFile, EveryByteOfALineAndCrLfEndingsSurviveALoadAndASave) {
  std::string line = "TX_CHAR=";
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n') line += static_cast<char>(c);
  const std::string author = "Author=\xC2\xE8\xF0\xE5\xEB\xE0\xED";
  WriteBytes(path_, line + "\n" + author + "\rPORT=COM3");
  SettingsList list;
  list.LoadSettings(path_);
  list.SetValue("PORT", "COM4");
  list.SaveSettings(path_);
  EXPECT_EQ(ReadBytes(path_), line + "\r\n" + author + "\r\nPORT=COM4\r\n");
  EXPECT_EQ(Names(temp_.Path()), std::vector<std::string>{"settings.ini"});
}

TEST_F(Win32SettingsFile, ASaveReplacesTheFileAndALeftOverTemporaryFile) {
  WriteBytes(path_, "A=1\r\n");
  WriteBytes(TemporaryPathFor(path_), "left over by a save that was killed");
  SettingsList({"A=2"}).SaveSettings(path_);
  EXPECT_EQ(ReadBytes(path_), "A=2\r\n");
  EXPECT_EQ(Names(temp_.Path()), std::vector<std::string>{"settings.ini"});
}

TEST_F(Win32SettingsFile, ALoadIsRefusedWhileAWriterHoldsTheLock) {
  WriteBytes(path_, "A=1\r\n");
  HANDLE writer = CreateFileW(WideFromUtf8(path_).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  SettingsList list;
  try {
    list.LoadSettings(path_);
    ADD_FAILURE() << "loaded while locked";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Cause().kind, SystemCause::Kind::Windows);
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path_ + "\". " + WindowsErrorText(e.Cause().code));
  }
  CloseHandle(writer);
  list.LoadSettings(path_);
  EXPECT_EQ(list.GetValue("A"), "1");
}

TEST_F(Win32SettingsFile, AMissingFileIsReportedWithTheSystemsText) {
  try {
    SettingsList().LoadSettings(path_);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(e.Cause(), WindowsCause(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_FALSE(FileExists(path_));
  EXPECT_FALSE(PathExistsAsIs(path_));
}

// A child process (this program, see Win32SettingsChild below) saves one of two contents over and over;
// it is killed at a different moment each time. The file is then always one content or the other,
// whole, and at most the one temporary file is left, which the next save replaces.
TEST_F(Win32SettingsFile, KillsDuringSavesLeaveTheOldOrTheNewFileWhole) {
  const std::string small = "A=1\r\n";
  const std::string big = std::string(200000, '7') + "\r\n";
  WriteBytes(path_, small);
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  for (int kill = 0; kill < 12; ++kill) {
    SetEnvironmentVariableW(L"BARRIER_SAVE_LOOP", WideFromUtf8(path_).c_str());
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=Win32SettingsChild.DISABLED_SaveLoop";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    SetEnvironmentVariableW(L"BARRIER_SAVE_LOOP", nullptr);
    // Saving has begun once the temporary file or the big content has been seen.
    const ULONGLONG start = GetTickCount64();
    while (!fs::exists(fs::u8path(TemporaryPathFor(path_))) && ReadBytes(path_) == small &&
           GetTickCount64() - start < 20000)
      Sleep(1);
    Sleep(static_cast<DWORD>(kill * 3));  // a different moment of the save each time
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    const std::string now = ReadBytes(path_);
    EXPECT_TRUE(now == small || now == big) << "kill " << kill << ": " << now.size() << " bytes";
    const auto names = Names(temp_.Path());
    EXPECT_LE(names.size(), 2u);
    WriteBytes(path_, small);
  }
  SettingsList({"A=3"}).SaveSettings(path_);
  EXPECT_EQ(Names(temp_.Path()), std::vector<std::string>{"settings.ini"});
}

// The child of the test above, which alone runs it (disabled otherwise).
TEST(Win32SettingsChild, DISABLED_SaveLoop) {
  const char* path = std::getenv("BARRIER_SAVE_LOOP");
  if (path == nullptr) GTEST_SKIP() << "runs only as the child of KillsDuringSavesLeaveTheOldOrTheNewFileWhole";
  const SettingsList big({std::string(200000, '7')});
  const SettingsList small({"A=1"});
  for (unsigned i = 0;; ++i) (i % 2 ? small : big).SaveSettings(path);
}

// ---- Where the file lives --------------------------------------------------------------------

bool Writable(const std::string&) { return true; }
bool ReadOnly(const std::string&) { return false; }

TEST(Win32SettingsLocation, BesideTheExecutableWhenItsFolderIsWritableOrTheFileIsThere) {
  TempDir exe, appData;
  const std::string folder = exe.Path() + "\\";
  EXPECT_EQ(ChooseWindowsSettingsPath(folder, appData.Path(), &Writable), folder + "settings.ini");
  WriteBytes(folder + "settings.ini", "PORT=SIM\r\n");
  EXPECT_EQ(ChooseWindowsSettingsPath(folder, appData.Path(), &ReadOnly), folder + "settings.ini");
  EXPECT_TRUE(Names(appData.Path()).empty()) << "nothing is made in the application data";
}

TEST(Win32SettingsLocation, ElseInTheApplicationDataWithItsFolderMade) {
  TempDir exe, appData;
  const std::string roaming = appData.Path() + "\\Roaming";
  const std::string path = ChooseWindowsSettingsPath(exe.Path() + "\\", roaming, &ReadOnly);
  EXPECT_EQ(path, roaming + "\\barrier-emulator\\settings.ini");
  EXPECT_TRUE(fs::is_directory(fs::u8path(roaming + "\\barrier-emulator")));
  CreateDefaultSettingsIfMissing(path);
  EXPECT_EQ(ReadBytes(path).substr(0, 11), "PORT=COM1\r\n");
}

TEST(Win32SettingsLocation, TheExecutablesFolderIsFoundAndAWriteProbeLeavesNothing) {
  const std::string folder = ExecutableDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(fs::exists(fs::u8path(folder + "windows_win32_tests.exe")));
  TempDir temp;
  EXPECT_TRUE(DirectoryWritableByUs(temp.Path()));
  EXPECT_TRUE(Names(temp.Path()).empty());
  EXPECT_FALSE(DirectoryWritableByUs(temp.Path() + "\\missing"));
}

}  // namespace
