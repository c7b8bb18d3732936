// The journal in a state folder that other programs of the user share: whatever stands at the
// name of the next journal file (a link, a link to nowhere, a second name of another file, a pipe,
// a folder) is left alone, and the journal goes on in the next file name. And a day of many files:
// the numbers never run out and the size bound holds whatever the count.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

#include "fake_journal_clock.h"
#include "journal/journal.h"
#include "journal/journal_csv.h"
#include "journal/journal_files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;


std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Planted {
  const char* what;
  // Plants something at `name` in the journal folder `dir`; `outside` is a folder beside it.
  std::function<void(const std::string& dir, const std::string& name, const std::string& outside)> plant;
  // What must be true of the folder beside it afterwards (the planted thing's target untouched).
  std::function<void(const std::string& outside)> untouched;
};

const std::string kFirst = "journal-2025-12-06-000.csv";
const std::string kSecond = "journal-2025-12-06-001.csv";

std::vector<Planted> PlantedThings() {
  auto fileUnchanged = [](const std::string& outside) { EXPECT_EQ(ReadText(outside + "/precious"), "mine\n"); };
  return {
#ifndef _WIN32  // MinGW's std::filesystem makes no links (tests/windows/ plants them on Windows)
      {"a link to a file elsewhere",
       [](const std::string& dir, const std::string& name, const std::string& outside) {
         WriteText(outside + "/precious", "mine\n");
         fs::create_symlink(outside + "/precious", dir + "/" + name);
       },
       fileUnchanged},
      {"a link to nowhere",
       [](const std::string& dir, const std::string& name, const std::string& outside) {
         fs::create_symlink(outside + "/created-through-the-link", dir + "/" + name);
       },
       [](const std::string& outside) { EXPECT_FALSE(fs::exists(outside + "/created-through-the-link")); }},
#endif
      {"a second name of a file elsewhere",
       [](const std::string& dir, const std::string& name, const std::string& outside) {
         WriteText(outside + "/precious", "mine\n");
         fs::create_hard_link(outside + "/precious", dir + "/" + name);
       },
       fileUnchanged},
#ifndef _WIN32  // a name of the file system only on POSIX
      {"a named pipe",
       [](const std::string& dir, const std::string& name, const std::string&) {
         ASSERT_EQ(::mkfifo((dir + "/" + name).c_str(), 0600), 0);
       },
       [](const std::string&) {}},
#endif
      {"a folder",
       [](const std::string& dir, const std::string& name, const std::string&) { fs::create_directory(dir + "/" + name); },
       [](const std::string&) {}},
  };
}

// The journal writes its session and ends it; what it wrote must be whole in the file after the
// planted one, and nothing of it may reach the planted thing's target.
void CheckPlanted(const Planted& p) {
  TempDir root;
  const std::string dir = root.Path() + "/state", outside = root.Path() + "/elsewhere";
  fs::create_directories(dir);
  fs::create_directories(outside);
  p.plant(dir, kFirst, outside);
  FakeJournalClock clock;
  JournalOptions options;
  options.directory = dir;
  std::vector<JournalRecord> history;
  {
    Journal journal(options, clock);
    journal.InputChanged(ModemLine::Cts, true);
    journal.Close();
    history = journal.History();
  }
  p.untouched(outside);
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + kSecond)));
  const std::string text = ReadText(dir + "/" + kSecond);
  EXPECT_EQ(text.substr(0, text.find('\n')), kJournalCsvHeader);
  std::istringstream in(text);
  EXPECT_EQ(ReadJournalCsv(in), history);
}

TEST(JournalPlantedFiles, WhatStandsAtTheNextNameIsLeftAloneAndTheNextNameTaken) {
  for (const Planted& p : PlantedThings()) {
    SCOPED_TRACE(p.what);
    CheckPlanted(p);
  }
}

#ifndef _WIN32  // planted with a link (see above)
// A restart on the same day continues the day's last file only if it is a regular file of this
// user with no other name; a link there (even to a journal file of ours) is not followed.
TEST(JournalPlantedFiles, TheDaysLastFileIsContinuedOnlyWhenItIsOurs) {
  TempDir root;
  const std::string dir = root.Path();
  FakeJournalClock clock;
  JournalOptions options;
  options.directory = dir;
  { Journal journal(options, clock); }
  const std::string ours = ReadText(dir + "/" + kFirst);
  fs::create_symlink(dir + "/" + kFirst, dir + "/" + kSecond);  // now the day's last name
  { Journal journal(options, clock); }
  EXPECT_EQ(ReadText(dir + "/" + kFirst), ours);
  const std::string third = dir + "/journal-2025-12-06-002.csv";
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(third)));
  std::ifstream in(third);
  const auto records = ReadJournalCsv(in);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, RecordKind::SessionStart);
  // And that file, ours, is continued by the next run.
  { Journal journal(options, clock); }
  std::ifstream again(third);
  EXPECT_EQ(ReadJournalCsv(again).size(), 4u);
}
#endif  // !_WIN32

// ---- Many files in a day ---------------------------------------------------------------------

std::vector<JournalRecord> Batch(std::uint64_t& seq, FakeJournalClock& clock, int count) {
  std::vector<JournalRecord> records;
  for (int i = 0; i < count; ++i) {
    JournalRecord r;
    r.seq = ++seq;
    clock.monoUs += 1000;
    r.monoUs = clock.monoUs;
    r.wallUs = clock.WallUs();
    r.kind = RecordKind::DataReceived;
    r.value = 1638;
    records.push_back(r);
  }
  return records;
}

// The day already holds files up to number 999, the last one full: the next files are numbered on
// from 1000, each stays within the size bound, the total within its bound, and the files listed
// in order read back as one unbroken run.
TEST(JournalPlantedFiles, PastTheThousandthFileOfADayTheBoundsHold) {
  TempDir dir;
  JournalFileLimits limits;
  limits.maxFileBytes = 4096;
  limits.maxTotalBytes = 6 * 4096;
  const std::string full = std::string(kJournalCsvHeader) + "\n" + std::string(4200, 'x') + "\n";
  for (int n : {997, 998, 999}) WriteText(dir.Path() + "/journal-2025-12-06-" + std::to_string(n) + ".csv", full);
  FakeJournalClock clock;
  std::uint64_t seq = 0;
  {
    JournalFiles files(dir.Path(), limits);
    for (int batch = 0; batch < 60; ++batch) {
      const auto records = Batch(seq, clock, 20);
      files.Append(records);
      std::uint64_t total = 0;
      for (const auto& f : JournalFiles::List(dir.Path())) {
        if (f.find("-99") == std::string::npos) {
          EXPECT_LT(fs::file_size(f), limits.maxFileBytes + 2000) << f;
        }
        total += fs::file_size(f);
      }
      ASSERT_LE(total, limits.maxTotalBytes) << "after batch " << batch;
    }
  }
  const auto list = JournalFiles::List(dir.Path());
  ASSERT_GE(list.size(), 3u);
  EXPECT_NE(list.back().find("journal-2025-12-06-1"), std::string::npos) << list.back();
  std::vector<JournalRecord> back;
  for (const auto& f : list) {
    if (f.find("-99") != std::string::npos) continue;  // the planted full ones, if still there
    std::ifstream in(f);
    EXPECT_EQ(ReadText(f).substr(0, std::string(kJournalCsvHeader).size()), kJournalCsvHeader) << f;
    for (auto& r : ReadJournalCsv(in)) back.push_back(std::move(r));
  }
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.back().seq, seq);
  for (std::size_t i = 1; i < back.size(); ++i) ASSERT_EQ(back[i].seq, back[i - 1].seq + 1) << i;
}

}  // namespace
