// How the journal's cycle tracker ends a cycle: the automation's release of its closing press
// finishes it, unless the open limit switch (DCD) still reads on then: the barrier did not close.
#include <gtest/gtest.h>

#include <vector>

#include "journal/cycle_tracker.h"

namespace {

JournalRecord Rec(RecordKind kind, std::optional<ModemLine> line = std::nullopt,
                  std::optional<std::int64_t> value = std::nullopt, std::optional<Actor> source = std::nullopt) {
  JournalRecord r;
  r.kind = kind;
  r.line = line;
  r.value = value;
  r.source = source;
  return r;
}

JournalRecord Dcd(bool on) { return Rec(RecordKind::Input, ModemLine::Dcd, on ? 1 : 0); }
JournalRecord Press(Actor by) { return Rec(RecordKind::Press, ModemLine::Dtr, 1, by); }
JournalRecord Release(Actor by) { return Rec(RecordKind::Release, ModemLine::Dtr, 0, by); }

struct EndCase {
  const char* name;
  std::vector<JournalRecord> beforeTheLastRelease;  // after the closing press
  RecordKind kind;
  const char* outcome;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CycleEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(CycleEnd, TheOutcomeSaysWhatTheOpenLimitShowed) {
  CycleTracker tracker;
  std::vector<JournalRecord> cycle;
  auto feed = [&](const JournalRecord& r) {
    for (auto& p : tracker.Feed(r)) cycle.push_back(p);
  };
  feed(Press(Actor::Operator));
  feed(Release(Actor::Automation));
  feed(Dcd(true));  // fully open
  feed(Press(Actor::Automation));
  for (const auto& r : GetParam().beforeTheLastRelease) feed(r);
  feed(Release(Actor::Automation));
  ASSERT_EQ(cycle.size(), 3u);
  EXPECT_EQ(cycle[0].kind, RecordKind::CycleOpened);
  EXPECT_EQ(cycle[1].kind, RecordKind::ClosingPress);
  EXPECT_EQ(cycle[2].kind, GetParam().kind);
  EXPECT_EQ(cycle[2].detail, GetParam().outcome);
  EXPECT_TRUE(tracker.End(Rec(RecordKind::SessionEnd)).empty()) << "the cycle ended there";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleEnd,
    ::testing::Values(
        EndCase{"closing", {Dcd(false)}, RecordKind::CycleClosed, "finished"},
        EndCase{"left_open", {}, RecordKind::CycleAbandoned, "left_open"},
        // Lost with the port: what the limit shows is unknown until it is read again.
        EndCase{"unknown_after_a_loss", {Rec(RecordKind::PortLost), Rec(RecordKind::PortBack)}, RecordKind::CycleClosed,
                "finished"},
        EndCase{"read_again_after_a_loss", {Rec(RecordKind::PortLost), Rec(RecordKind::PortBack), Dcd(true)},
                RecordKind::CycleAbandoned, "left_open"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
