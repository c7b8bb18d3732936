// The journal's Win32 storage for real, in a temporary folder: exclusive creation, continuing a
// file of ours, refusing what is not (a folder, a second name, a link), writing at the end, the
// cut back after a failed write, and where the journal lives.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/win32/windows_text.h"
#include "journal/journal_files.h"
#include "journal/journal_storage.h"
#include "journal/thread_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Outcome = JournalFileOpening::Outcome;

// Reads the whole file through a UTF-8 path; a file that cannot be opened reads as an empty
// string, which the equality checks below then fail on.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each test gets its own temporary folder, so files left by one test never reach another.
class Win32JournalStorage : public ::testing::Test {
 protected:
  JournalStorage& storage_ = SystemJournalStorage();
  TempDir temp_;
  // Members initialise in declaration order, so temp_ must stay above folder_ and folder_ above
  // file_, each built from the one before. The "state" level does not exist yet, so SetUp needs
  // MakeFolder to make both missing levels and to answer an empty text for success.
  std::string folder_ = temp_.Path() + "\\state\\barrier-emulator";
  std::string file_ = folder_ + "\\journal-2025-12-06-000.csv";
  void SetUp() override { ASSERT_EQ(storage_.MakeFolder(folder_), ""); }
};

TEST_F(Win32JournalStorage, ACreatedFileIsWrittenAtItsEndCutBackAndContinuedLater) {
  JournalFileOpening created = storage_.Create(file_);
  ASSERT_EQ(created.outcome, Outcome::Opened) << created.reason;
  EXPECT_EQ(created.file->SizeAtOpen(), 0u);
  EXPECT_EQ(created.file->LastByte(), std::nullopt);
  // "head\r\nline 1\n" is 14 bytes; Truncate(6) keeps "head\r\n", so the last byte is the line
  // feed.
  EXPECT_EQ(created.file->Append("head\r\nline 1\n"), "");
  EXPECT_EQ(created.file->Truncate(6), "");
  EXPECT_EQ(created.file->LastByte(), '\n');
  // Appending 7 more bytes gives 13, which is the SizeAtOpen that Continue reports below.
  EXPECT_EQ(created.file->Append("line 2\n"), "");  // at the end, not where the cut left the pointer
  // Closing the file first lets ReadBytes see every byte written and lets the name be opened
  // again.
  created.file.reset();
  EXPECT_EQ(ReadBytes(file_), "head\r\nline 2\n");

  EXPECT_EQ(storage_.Create(file_).outcome, Outcome::Taken);  // never opened twice as new
  JournalFileOpening continued = storage_.Continue(file_);
  ASSERT_EQ(continued.outcome, Outcome::Opened) << continued.reason;
  EXPECT_EQ(continued.file->SizeAtOpen(), 13u);
  EXPECT_EQ(continued.file->Append("line 3\n"), "");
  continued.file.reset();
  EXPECT_EQ(ReadBytes(file_), "head\r\nline 2\nline 3\n");
}

TEST_F(Win32JournalStorage, TheFolderIsListedWithSizesAndWhatIsNoFile) {
  // The opened file is a temporary, destroyed at the end of this statement, so its 5 bytes are on
  // disk before List runs.
  ASSERT_EQ(storage_.Create(file_).file->Append("12345"), "");
  fs::create_directory(fs::u8path(folder_ + "\\a folder"));
  auto entries = storage_.List(folder_);
  // List gives no order, so the entries are sorted by name before they are checked by index.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a folder");
  EXPECT_FALSE(entries[0].regular);
  EXPECT_EQ(entries[1].name, "journal-2025-12-06-000.csv");
  EXPECT_TRUE(entries[1].regular);
  EXPECT_EQ(entries[1].size, 5u);
  EXPECT_TRUE(storage_.Remove(file_));
  EXPECT_FALSE(fs::exists(fs::u8path(file_)));
}

TEST_F(Win32JournalStorage, AFolderOrASecondNameIsRefusedAndLeftAlone) {
  // A folder standing at the journal's name: Create must treat it as taken, and Continue must
  // refuse it without touching it.
  fs::create_directory(fs::u8path(file_));
  EXPECT_EQ(storage_.Create(file_).outcome, Outcome::Taken);
  JournalFileOpening folder = storage_.Continue(file_);
  EXPECT_EQ(folder.outcome, Outcome::Refused);
  EXPECT_EQ(folder.refusal, JournalFileRefusal::NotRegular);

  const std::string precious = temp_.Path() + "\\precious";
  std::ofstream(fs::u8path(precious), std::ios::binary) << "mine\n";
  const std::string second = folder_ + "\\journal-2025-12-06-001.csv";
  // The second name shares its data with a file outside the journal folder; refusing it keeps that
  // file's "mine\n" unchanged.
  ASSERT_TRUE(CreateHardLinkW(WideFromUtf8(second).c_str(), WideFromUtf8(precious).c_str(), nullptr));
  JournalFileOpening linked = storage_.Continue(second);
  EXPECT_EQ(linked.outcome, Outcome::Refused);
  EXPECT_EQ(linked.refusal, JournalFileRefusal::SecondName);
  EXPECT_EQ(ReadBytes(precious), "mine\n");
}

// A symbolic link needs a right (or developer mode) on Windows, and support in Wine's file system
// layer: where none can be made the test says so and is skipped.
TEST_F(Win32JournalStorage, ALinkIsNeitherFollowedWhenCreatingNorContinued) {
  const std::string precious = temp_.Path() + "\\precious";
  std::ofstream(fs::u8path(precious), std::ios::binary) << "mine\n";
  const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(WideFromUtf8(file_).c_str(), WideFromUtf8(precious).c_str(), unprivileged))
    GTEST_SKIP() << "no symbolic link can be made here: " << WindowsErrorText(GetLastError());
  // Wine 8 answers success and makes nothing (no reparse point; an empty file at most).
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(file_).c_str());
  // Only a real reparse point makes the checks below mean anything; any file that was made is
  // deleted before skipping.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DeleteFileW(WideFromUtf8(file_).c_str());
    GTEST_SKIP() << "the system said it made a symbolic link but there is none (Wine 8 does so)";
  }
  // Create must not open through the link, and Continue must refuse it, so the target keeps its
  // content.
  EXPECT_EQ(storage_.Create(file_).outcome, Outcome::Taken);
  JournalFileOpening continued = storage_.Continue(file_);
  EXPECT_EQ(continued.outcome, Outcome::Refused);
  EXPECT_EQ(continued.refusal, JournalFileRefusal::Link);
  EXPECT_EQ(ReadBytes(precious), "mine\n");

  const std::string dangling = folder_ + "\\journal-2025-12-06-001.csv";
  const std::string nowhere = temp_.Path() + "\\created-through-the-link";
  // The link's target does not exist: an exclusive create that followed links would make the
  // target file, which the next check rules out.
  ASSERT_TRUE(CreateSymbolicLinkW(WideFromUtf8(dangling).c_str(), WideFromUtf8(nowhere).c_str(), unprivileged));
  EXPECT_EQ(storage_.Create(dangling).outcome, Outcome::Taken);
  EXPECT_FALSE(fs::exists(fs::u8path(nowhere)));
}

TEST(Win32JournalPlace, TheJournalLivesInTheLocalApplicationData) {
  // The variable is saved and set back at the end; the empty LOCALAPPDATA case must give an empty
  // directory rather than a path built from nothing.
  const std::string before = EnvironmentVariable(L"LOCALAPPDATA");
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\tester\\AppData\\Local");
  EXPECT_EQ(JournalDirectory(), "C:\\Users\\tester\\AppData\\Local\\barrier-emulator");
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
  EXPECT_EQ(JournalDirectory(), "");
  SetEnvironmentVariableW(L"LOCALAPPDATA", WideFromUtf8(before).c_str());
}

TEST(Win32ThreadName, TheThreadCarriesItsNameWhereTheSystemKeepsOne) {
  using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // GetThreadDescription is looked up at run time, so the test still loads and runs on systems
  // whose kernel32 lacks it.
  const auto getDescription = reinterpret_cast<GetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  // The name is set before the skip check, so NameThisThread must also work where the system keeps
  // no names.
  NameThisThread("journal writer");
  if (getDescription == nullptr) GTEST_SKIP() << "this system keeps no thread names";
  PWSTR name = nullptr;
  ASSERT_TRUE(SUCCEEDED(getDescription(GetCurrentThread(), &name)));
  EXPECT_EQ(Utf8FromWide(name), "journal writer");
  // The description comes back as memory the caller frees with LocalFree.
  LocalFree(name);
}

}  // namespace
