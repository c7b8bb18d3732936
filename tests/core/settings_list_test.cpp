/*
 * Tests the settings list, its text helpers and the file calls that load and save it. SettingsList
 * is checked for key lookup and in-place replacement, ParseSettingsInt for its integer grammar,
 * and SplitSettingsText for how it turns raw bytes into lines. The file fixture gives each test a
 * fresh temporary directory and reads and writes raw bytes, so every check is byte-exact. The
 * POSIX-only tests check that a save goes through a "settings.ini.tmp" file and leaves the old
 * file whole on failure, on a kill or when a symlink sits at that name, and that a load is refused
 * under an exclusive flock. The last suite checks that bytes from a zero byte on are written back
 * unchanged.
 */
#include "settings/settings_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <csignal>
#ifndef _WIN32  // the tests of the POSIX file calls (the Windows ones: tests/windows/)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>

#include "base/win32/windows_text.h"
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "settings/settings_file.h"
#include "temp_dir.h"

namespace {

// One lookup: the list's lines, the key asked for and the expected result, where "" covers both a
// missing key and an empty value.
struct LookupCase {
  std::vector<std::string> lines;
  std::string key;
  std::string expected;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << "GetValue(\"" << c.key << "\")"; }

class GetValueTest : public ::testing::TestWithParam<LookupCase> {};

// Traced: "PORT= COM3 " splits at its first "=" into key "PORT" and value " COM3 ", which comes
// back with its blanks; "PORT =COM3" has the key "PORT " and so never equals "PORT".
TEST_P(GetValueTest, FindsFirstMatchIgnoringCaseWithoutTrimming) {
  const auto& c = GetParam();
  EXPECT_EQ(SettingsList(c.lines).GetValue(c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetValueTest,
    ::testing::Values(LookupCase{{"port=COM3"}, "PORT", "COM3"},
                      LookupCase{{"PORT =COM3"}, "PORT", ""},            // blank before "=" never matches
                      LookupCase{{"PORT= COM3 "}, "PORT", " COM3 "},      // value untrimmed
                      LookupCase{{"PORT=A", "PORT=B"}, "PORT", "A"},      // first one wins
                      LookupCase{{"PORT"}, "PORT", ""},                   // no "=": never a key
                      LookupCase{{"PORT="}, "PORT", ""},
                      LookupCase{{"A=b=c"}, "A", "b=c"},                  // split at the first "="
                      LookupCase{{"A=b=c"}, "A=b", ""},                   // key is the part before the first "="
                      LookupCase{{"Check Period In Seconds=7"}, "check period in seconds", "7"},
                      LookupCase{{}, "PORT", ""}));

// Only the first line whose key matches without regard to case ("port=COM3") is rewritten, at the
// same index and with the key spelled as passed; the later "PORT=COM4" stays.
TEST(SetValueTest, ReplacesFirstMatchInPlaceWithProgramSpelling) {
  SettingsList list({"# comment", "port=COM3", "X=1", "PORT=COM4"});
  list.SetValue("PORT", "COM7");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"# comment", "PORT=COM7", "X=1", "PORT=COM4"}));
}

// "DTR" is missing, so its line is appended at the end; an empty value removes only the first PORT
// line, so "PORT=COM4" survives; an empty value for a missing key adds nothing.
TEST(SetValueTest, AppendsMissingKeyAndEmptyValueDeletesFirstMatch) {
  SettingsList list({"A=1", "PORT=COM3", "PORT=COM4"});
  list.SetValue("DTR", "0");
  list.SetValue("PORT", "");
  list.SetValue("MISSING", "");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"A=1", "PORT=COM4", "DTR=0"}));
}

// The text to parse and its expected result, where 77, the fallback passed to ParseSettingsInt,
// marks text the grammar rejects.
struct IntCase {
  std::string text;
  std::int32_t expected;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const IntCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class ParseIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIntTest, FollowsTheSettingsGrammar) {
  EXPECT_EQ(ParseSettingsInt(GetParam().text, 77), GetParam().expected) << "text: '" << GetParam().text << "'";
}

// Traced from the cases: leading spaces are skipped but a tab or any trailing blank rejects; one
// sign is allowed; "$", "0x" and "x" mark hex in any case; hex up to 32 bits wraps into the signed
// range ("$FFFFFFFF" gives -1, "$80000000" gives INT32_MIN), while decimal outside int32 is
// rejected; "010" is decimal 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntTest,
    ::testing::Values(IntCase{"5", 5}, IntCase{"", 77}, IntCase{"abc", 77}, IntCase{"2 ", 77}, IntCase{" 2", 2},
                      IntCase{"   -2", -2}, IntCase{"\t2", 77}, IntCase{"+12", 12}, IntCase{"+-1", 77},
                      IntCase{"$A", 10}, IntCase{"0xA", 10}, IntCase{"x0A", 10}, IntCase{"X0a", 10},
                      IntCase{"0XfF", 255}, IntCase{"$FFFFFFFF", -1}, IntCase{"-$10", -16},
                      IntCase{"$100000000", 77}, IntCase{"$", 77}, IntCase{"0x", 77}, IntCase{"-", 77},
                      IntCase{"$G", 77}, IntCase{"010", 10}, IntCase{"2147483647", 2147483647},
                      IntCase{"2147483648", 77}, IntCase{"-2147483648", INT32_MIN},
                      IntCase{"-2147483649", 77}, IntCase{"99999999999999999999", 77},
                      IntCase{"$80000000", INT32_MIN}, IntCase{"1.5", 77}));

// Raw file bytes and the lines expected from them.
struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.lines.size() << " lines"; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// CR LF ends one line, and so does a lone CR or LF, so "\n\r" leaves an empty line between.
// Splitting stops at the first zero byte. The explicit lengths 14 and 4 keep the embedded zero
// bytes, which the constructor taking only a literal would drop.
TEST_P(SplitTest, EndsLinesAtCrLfCrLfAndStopsAtZero) { EXPECT_EQ(SplitSettingsText(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(SplitCase{"A=1\r\nB=2\r\n", {"A=1", "B=2"}}, SplitCase{"A=1\rB=2", {"A=1", "B=2"}},
                      SplitCase{"A=1\nB=2\n", {"A=1", "B=2"}}, SplitCase{"A=1\n\rB=2", {"A=1", "", "B=2"}},
                      SplitCase{"A=1\r\n\r\nB", {"A=1", "", "B"}},
                      SplitCase{std::string("A=1\r\nB=2\0C=3\r\n", 14), {"A=1", "B=2"}},
                      SplitCase{std::string("\0A=1", 4), {}}, SplitCase{"", {}}));

// The members must stay declared in the order temp_, dir_, path_, because each initialiser uses
// the one before it.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() : dir_(temp_.Path()), path_(dir_ + "/settings.ini") {}
  // Binary mode gives the bytes exactly as on disk, with no line-end translation, so CR LF checks
  // hold on every platform.
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Truncates the file and writes in binary mode; the temporary stream closes at the end of the
  // statement, so the bytes are in the file before the next call.
  void Write(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
  TempDir temp_;
  std::string dir_, path_;
};

// Every line, the last one included, ends in CR LF; the Author value is compared as raw bytes.
TEST_F(SettingsFileTest, DefaultFileHoldsTheTenLinesByteForByte) {
  CreateDefaultSettingsIfMissing(path_);
  const std::string expected =
      "PORT=COM1\r\nRTS=1\r\nDTR=0\r\nTX_EN=0\r\nTX_CHAR=FE\r\nTX_INTERVAL=1000\r\n"
      "Check Period In Seconds=5\r\nCheck Interval In Seconds=1\r\n"
      "Author=\xC2\xE8\xF0\xE5\xEB\xE0\xED\r\nH-page=https://example.org/barrier-emulator\r\n";
  EXPECT_EQ(Read(), expected);
}

TEST_F(SettingsFileTest, ExistingFileIsNotReplacedByDefaults) {
  Write("PORT=COM9\r\n");
  CreateDefaultSettingsIfMissing(path_);
  EXPECT_EQ(Read(), "PORT=COM9\r\n");
}

// The load splits at LF and at a lone CR and keeps bytes above 0x7F as they are; SetValue turns
// "port=COM3" into "PORT=COM4"; the save ends every line in CR LF, the last one included, which
// had no line end before.
TEST_F(SettingsFileTest, LoadAndSaveKeepRawBytesAndWriteCrLf) {
  Write("Author=\xC2\xE8\xF0\nstray line\rport=COM3");
  SettingsList list;
  list.LoadSettings(path_);
  list.SetValue("PORT", "COM4");
  list.SaveSettings(path_);
  EXPECT_EQ(Read(), "Author=\xC2\xE8\xF0\r\nstray line\r\nPORT=COM4\r\n");
}

#ifndef _WIN32
// The mode set before the save must survive although the save writes a new file; exactly one
// directory entry afterwards means no temporary file was left.
TEST_F(SettingsFileTest, SaveReplacesAtomicallyKeepsModeAndLeavesNoTemporaryFile) {
  Write("A=1\r\n");
  ::chmod(path_.c_str(), 0600);
  SettingsList({"A=2"}).SaveSettings(path_);
  EXPECT_EQ(Read(), "A=2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// The 200 lines come to 4200 bytes, far above the 64-byte limit. Without ignoring SIGXFSZ, passing
// the limit would kill the process instead of making write() fail. The limit and the handler are
// restored before the checks.
TEST_F(SettingsFileTest, DiskFullMidWriteKeepsTheOldFileWhole) {
  Write("A=1\r\n");
  std::vector<std::string> many(200, "TX_CHAR=0123456789");
  // A file size limit makes write() fail part-way, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so setrlimit with the old values can raise it again.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(SettingsList(many).SaveSettings(path_), FileError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Read(), "A=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// As a normal user, mode 0555 leaves the directory with no write permission, so no file can be
// created or renamed in it. Root ignores permissions, so the directory keeps 0755 and the child
// drops to user and group 65534, which is not the directory's owner.
TEST_F(SettingsFileTest, SaveIntoAReadOnlyDirectoryIsReportedAndTheOldFileStays) {
  Write("A=1\r\n");
  const bool root = ::geteuid() == 0;
  ::chmod(dir_.c_str(), root ? 0755 : 0555);  // not writable for whoever saves
  ::chmod(path_.c_str(), 0644);
  // Root writes anywhere: then the save runs as an unprivileged user in a child process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code. _exit skips the atexit handlers and stdio flushing
  // inherited from the test process.
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    try {
      SettingsList({"A=2"}).SaveSettings(path_);
    } catch (const FileError& e) {
      const std::string text = e.what();
      const bool named = text.find(path_) != std::string::npos && text.find("Permission denied") != std::string::npos;
      ::_exit(named ? 0 : 3);
    }
    ::_exit(4);  // the save claimed success
  }
  int status = 0;
  // WIFEXITED is false if the child died on a signal, so a crash fails here rather than being read
  // as an exit code.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not drop privileges, 3: wrong text, 4: no error";
  EXPECT_EQ(Read(), "A=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// flock locks belong to the open file, so the load's own open conflicts with this descriptor even
// in the same process. A refused load must throw before it touches the list. Closing the
// descriptor releases the lock, and the same load then succeeds.
TEST_F(SettingsFileTest, LoadIsRefusedWhileAWriterHoldsTheLock) {
  Write("A=1\r\n");
  const int writer = ::open(path_.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  SettingsList list({"keep=1"});
  try {
    list.LoadSettings(path_);
    ADD_FAILURE() << "load succeeded under a write lock";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
  }
  EXPECT_EQ(list.GetValue("keep"), "1");  // a failed load changes nothing
  ::close(writer);
  list.LoadSettings(path_);
  EXPECT_EQ(list.GetValue("A"), "1");
}

#endif  // !_WIN32

// The whole message is fixed: the quoted path, a full stop, then the system's text for a missing
// file.
TEST_F(SettingsFileTest, MissingFileErrorNamesPathAndReason) {
  SettingsList list;
  try {
    list.LoadSettings(path_);
    ADD_FAILURE();
  } catch (const FileError& e) {
#ifdef _WIN32
    const std::string reason = WindowsErrorText(ERROR_FILE_NOT_FOUND);
#else
    const std::string reason = "No such file or directory";
#endif
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path_ + "\". " + reason);
  }
}

// Control bytes such as CR and 0x01 go as well as blanks and tabs; inner blanks stay, and all
// blanks give "". GetValue does not call this.
TEST(TrimTest, RemovesBlanksAndControlsAtBothEnds) {
  EXPECT_EQ(TrimBlanksAndControls(" \t COM3 \r\x01"), "COM3");
  EXPECT_EQ(TrimBlanksAndControls("  "), "");
  EXPECT_EQ(TrimBlanksAndControls("a b"), "a b");
}

}  // namespace

namespace {

#ifndef _WIN32
// The names are sorted so that comparisons do not depend on the directory's iteration order.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Each file is about 1 MB (400 lines of 2510 bytes). The pipe holds the parent until the child
// runs, and the sleeps grow from 5 ms to 77 ms across the 25 rounds, so the kills land at
// different points of a save. A sorted listing puts "settings.ini.tmp" after "settings.ini". One
// normal save must then leave only settings.ini.
TEST_F(SettingsFileTest, KillsDuringSavesLeaveAtMostOneTemporaryFileWhichTheNextSaveReplaces) {
  Write("A=1\r\n");
  const std::vector<std::string> big(400, "TX_CHAR=" + std::string(2500, '7'));
  for (int kill = 0; kill < 25; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
      for (;;) SettingsList(big).SaveSettings(path_);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // Spread the kills over the save: some land while the temporary file is being written.
    ::usleep(static_cast<useconds_t>(5000 + kill * 3000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child's loop never ends on its own, so an exit or any other signal, such as an abort
    // from an uncaught exception, fails the round.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving process ended on its own";
    const auto names = DirectoryNames(dir_);
    ASSERT_LE(names.size(), 2u);
    if (names.size() == 2) {
      EXPECT_EQ(names[1], "settings.ini.tmp");
    }
  }
  SettingsList({"A=2"}).SaveSettings(path_);
  EXPECT_EQ(DirectoryNames(dir_), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(Read(), "A=2\r\n");
}

// The save must replace the link itself and not write through it: the link's target still reads
// "keep", and afterwards the link is gone from the directory.
TEST_F(SettingsFileTest, ALeftOverTemporaryFileOfAnotherOwnerIsReplacedNotFollowed) {
  Write("A=1\r\n");
  const std::string elsewhere = dir_ + "/elsewhere";
  std::ofstream(elsewhere) << "keep";
  ASSERT_EQ(::symlink(elsewhere.c_str(), (path_ + ".tmp").c_str()), 0);
  SettingsList({"A=2"}).SaveSettings(path_);
  EXPECT_EQ(Read(), "A=2\r\n");
  std::ifstream in(elsewhere);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  EXPECT_EQ(DirectoryNames(dir_), (std::vector<std::string>{"elsewhere", "settings.ini"}));
}

#endif  // !_WIN32

}  // namespace

namespace {

// Reading stops at a zero byte; what follows it is no part of the list but stays in the file.
struct ZeroByteCase {
  // before is loaded into the list; after starts with a zero byte and must come back untouched
  // behind the list's lines; saved is how the list's lines are written.
  std::string before, after, saved;
};

// Combines the file fixture with parameters, so each case gets a fresh directory.
class ZeroByteSaveTest : public SettingsFileTest, public ::testing::WithParamInterface<ZeroByteCase> {};

// Traced for the second case: "PORT=COM3\r\nDTR=0" loads as two lines; DTR is replaced in place;
// the file becomes "PORT=COM3\r\nDTR=1\r\n" followed by the kept "\0DTR=0\r\n". The reload stops
// at the zero, so DTR reads 1 and the kept DTR=0 is never seen.
TEST_P(ZeroByteSaveTest, BytesFromTheZeroByteOnAreWrittenBackUnchanged) {
  Write(GetParam().before + GetParam().after);
  SettingsList list;
  list.LoadSettings(path_);
  list.SetValue("DTR", "1");
  list.SaveSettings(path_);
  EXPECT_EQ(Read(), GetParam().saved + GetParam().after);
  list.LoadSettings(path_);  // and read again, the list is what was saved
  EXPECT_EQ(list.GetValue("DTR"), "1");
}

// A tail far larger than the list, with a key after the zeros that must never be read into it.
const std::string kTail = std::string(3000, '\0') + "PORT=SIM\r\n" + std::string(100000, 'x');
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroByteSaveTest,
    ::testing::Values(ZeroByteCase{"PORT=COM3\r\n", kTail, "PORT=COM3\r\nDTR=1\r\n"},
                      ZeroByteCase{"PORT=COM3\r\nDTR=0", std::string("\0DTR=0\r\n", 8), "PORT=COM3\r\nDTR=1\r\n"},
                      ZeroByteCase{"", std::string("\0\0PORT=SIM", 10), "DTR=1\r\n"}));

}  // namespace
