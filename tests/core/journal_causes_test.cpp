// The system's cause of a failure in the journal: after the port's name or the error's text, in
// the record's detail, so that the files keep their columns.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "fake_journal_clock.h"
#include "journal/journal.h"
#include "base/errors.h"
#include "journal/journal_csv.h"

namespace {


TEST(JournalCauses, FollowThePortOrTheTextAndReadBackFromTheFile) {
  FakeJournalClock clock{1'000'000};
  Journal journal(JournalOptions{}, clock);
  journal.PortChanged(PortEvent::OpenFailed, "/dev/ttyUSB0", ErrnoCause(EACCES));
  journal.PortChanged(PortEvent::OpenFailed, "rfc2217://bench:2217",
                      SystemCause{SystemCause::Kind::Resolver, -2, "Name or service not known"});
  journal.ErrorShown("Ошибка функции EscapeCommFunction", ErrnoCause(EIO));
  journal.PortChanged(PortEvent::OpenFailed, "SIM");  // no cause: the name alone, as before
  // A text that gives the system's words already (a file error's, such as a settings folder that
  // cannot be made) gets the code only: the cause once.
  const std::string folderText = CannotOpenFileText("/home/op/.config/barrier-emulator/settings.ini", EACCES);
  journal.ErrorShown(folderText, ErrnoCause(EACCES));
  journal.Close();
  std::vector<std::string> details;
  for (const auto& r : journal.History())
    if (r.kind == RecordKind::PortOpenFailed || r.kind == RecordKind::Error) details.push_back(r.detail);
  EXPECT_EQ(details, (std::vector<std::string>{
                         "/dev/ttyUSB0 — " + DescribeCause(ErrnoCause(EACCES)),
                         "rfc2217://bench:2217 — Name or service not known (getaddrinfo error -2)",
                         "Ошибка функции EscapeCommFunction — " + DescribeCause(ErrnoCause(EIO)),
                         "SIM",
                         folderText + " (errno " + std::to_string(EACCES) + ")",
                     }));
  std::stringstream file;
  WriteJournalCsv(file, journal.History());
  EXPECT_EQ(ReadJournalCsv(file), journal.History());
}

}  // namespace
