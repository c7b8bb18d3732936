// How the journal's cycle tracker ends a cycle: the automation's release of its closing press
// starts a settle window in which the barrier's open limit switch (DCD) must read off and stay off;
// a limit that comes on again, or never goes off, leaves the cycle "left_open".
#include <gtest/gtest.h>

#include <vector>

#include "fakes.h"
#include "journal/cycle_tracker.h"
#include "journal/journal.h"

namespace {

constexpr std::int64_t kMs = 1000;

JournalRecord Rec(std::int64_t ms, RecordKind kind, std::optional<ModemLine> line = std::nullopt,
                  std::optional<std::int64_t> value = std::nullopt, std::optional<Actor> source = std::nullopt) {
  JournalRecord r;
  r.monoUs = ms * kMs;
  r.wallUs = 1'000'000'000 * kMs + r.monoUs;
  r.kind = kind;
  r.line = line;
  r.value = value;
  r.source = source;
  return r;
}

JournalRecord Dcd(std::int64_t ms, bool on) { return Rec(ms, RecordKind::Input, ModemLine::Dcd, on ? 1 : 0); }
JournalRecord Press(std::int64_t ms, Actor by) { return Rec(ms, RecordKind::Press, ModemLine::Dtr, 1, by); }
JournalRecord Release(std::int64_t ms, Actor by) { return Rec(ms, RecordKind::Release, ModemLine::Dtr, 0, by); }

constexpr std::int64_t kClosingRelease = 7300;
constexpr std::int64_t kWindowEnd = kClosingRelease + CycleTracker::kSettleWindowUs / kMs;

struct EndCase {
  const char* name;
  std::vector<JournalRecord> records;  // after the closing press (at 6200), the release at 7300 among them
  RecordKind kind;
  const char* outcome;
  std::int64_t verdictAtMs;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CycleEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(CycleEnd, TheVerdictSaysWhatTheOpenLimitDidOverTheSettleWindow) {
  CycleTracker tracker;
  std::vector<JournalRecord> cycle;
  auto keep = [&](std::vector<JournalRecord> more) {
    for (auto& p : more) cycle.push_back(p);
  };
  keep(tracker.Feed(Press(0, Actor::Operator)));
  keep(tracker.Feed(Release(1100, Actor::Automation)));
  keep(tracker.Feed(Dcd(3000, true)));  // fully open
  keep(tracker.Feed(Press(6200, Actor::Automation)));
  for (const auto& r : GetParam().records) keep(tracker.Feed(r));
  const bool early = GetParam().verdictAtMs < kWindowEnd;  // the limit came on again: told at once
  ASSERT_EQ(cycle.size(), early ? 3u : 2u);
  if (!early) {
    EXPECT_EQ(tracker.SettleDueUs(), std::optional<std::int64_t>(kWindowEnd * kMs));
    keep(tracker.Settle(kWindowEnd * kMs - 1));
    EXPECT_EQ(cycle.size(), 2u) << "not before the window's end";
    keep(tracker.Settle(kWindowEnd * kMs));
  }
  ASSERT_EQ(cycle.size(), 3u);
  EXPECT_EQ(cycle[0].kind, RecordKind::CycleOpened);
  EXPECT_EQ(cycle[1].kind, RecordKind::ClosingPress);
  EXPECT_EQ(cycle[2].kind, GetParam().kind);
  EXPECT_EQ(cycle[2].detail, GetParam().outcome);
  EXPECT_EQ(cycle[2].monoUs, GetParam().verdictAtMs * kMs);
  EXPECT_EQ(cycle[2].wallUs - cycle[2].monoUs, 1'000'000'000 * kMs);
  EXPECT_FALSE(tracker.SettleDueUs());
  EXPECT_TRUE(tracker.End(Rec(30000, RecordKind::SessionEnd)).empty()) << "the cycle ended there";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleEnd,
    ::testing::Values(
        EndCase{"closes", {Dcd(6300, false), Release(7300, Actor::Automation)}, RecordKind::CycleClosed, "finished",
                kWindowEnd},
        EndCase{"never_leaves_the_open_limit", {Release(7300, Actor::Automation)}, RecordKind::CycleAbandoned,
                "left_open", kWindowEnd},
        // Still at its open limit at the release, it starts moving later: it did close.
        EndCase{"starts_moving_after_the_release", {Release(7300, Actor::Automation), Dcd(9000, false)},
                RecordKind::CycleClosed, "finished", kWindowEnd},
        // Closing, then back to the open limit: not closed, told at once.
        EndCase{"reverses", {Dcd(6300, false), Release(7300, Actor::Automation), Dcd(12000, true)},
                RecordKind::CycleAbandoned, "left_open", 12000},
        EndCase{"reverses_just_before_the_release",
                {Dcd(6300, false), Dcd(7000, true), Release(7300, Actor::Automation)}, RecordKind::CycleAbandoned,
                "left_open", kWindowEnd},
        // Lost with the port: what the limit shows is unknown until it is read again.
        EndCase{"unknown_after_a_loss",
                {Rec(6500, RecordKind::PortLost), Rec(6800, RecordKind::PortBack), Release(7300, Actor::Automation)},
                RecordKind::CycleClosed, "finished", kWindowEnd},
        EndCase{"read_again_after_a_loss",
                {Rec(6500, RecordKind::PortLost), Rec(6800, RecordKind::PortBack), Dcd(6800, true),
                 Release(7300, Actor::Automation)},
                RecordKind::CycleAbandoned, "left_open", kWindowEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CycleEndEarly, AWindowCutShortIsJudgedOnWhatItSaw) {
  for (bool dcdOff : {true, false}) {
    SCOPED_TRACE(dcdOff);
    CycleTracker tracker;
    tracker.Feed(Press(0, Actor::Operator));
    tracker.Feed(Release(1100, Actor::Automation));
    tracker.Feed(Dcd(3000, true));
    tracker.Feed(Press(6200, Actor::Automation));
    if (dcdOff) tracker.Feed(Dcd(6300, false));
    tracker.Feed(Release(7300, Actor::Automation));
    // The next cycle comes 2 s into the window: the verdict first, stamped at the press.
    const std::vector<JournalRecord> out = tracker.Feed(Press(9300, Actor::Operator));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].detail, dcdOff ? "finished" : "left_open");
    EXPECT_EQ(out[0].value, 1);
    EXPECT_EQ(out[0].monoUs, 9300 * kMs);
    EXPECT_EQ(out[1].kind, RecordKind::CycleOpened);
    EXPECT_EQ(out[1].value, 2);
  }
}

TEST(CycleEndEarly, ALaterRecordBringsTheVerdictFirstStampedAtTheWindowsEnd) {
  CycleTracker tracker;
  tracker.Feed(Press(0, Actor::Operator));
  tracker.Feed(Release(1100, Actor::Automation));
  tracker.Feed(Press(6200, Actor::Automation));
  tracker.Feed(Release(7300, Actor::Automation));
  const std::vector<JournalRecord> out = tracker.Feed(Rec(40000, RecordKind::DataReceived));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].detail, "finished");
  EXPECT_EQ(out[0].monoUs, kWindowEnd * kMs);
}

// Presses and releases made without a port reached no barrier: they open no cycle.
TEST(CycleWithoutPort, ChangesOnlyShownOpenNoCycle) {
  CycleTracker tracker;
  JournalRecord press = Press(0, Actor::Operator);
  press.detail = kWithoutPortDetail;
  EXPECT_TRUE(tracker.Feed(press).empty());
  EXPECT_TRUE(tracker.End(Rec(100, RecordKind::SessionEnd)).empty());
}

class SteppedClock : public JournalClock {
 public:
  std::int64_t now = 0;
  std::int64_t MonotonicUs() override { return now; }
  std::int64_t WallUs() override { return now; }
};

// The journal times the window with the settle timer given to it, and records the verdict when
// it fires, with nothing else happening.
TEST(JournalSettle, TheSettleTimerBringsTheVerdictAtTheWindowsEnd) {
  SteppedClock clock;
  FakeUiTimer timer;
  JournalOptions options;
  options.settleTimer = &timer;
  Journal journal(options, clock);
  auto at = [&](std::int64_t ms) { clock.now = ms * kMs; };
  at(0), journal.RemoteButton(true, Actor::Operator);
  at(1100), journal.RemoteButton(false, Actor::Automation);
  at(6200), journal.RemoteButton(true, Actor::Automation);
  EXPECT_FALSE(timer.running);
  at(7300), journal.RemoteButton(false, Actor::Automation);
  ASSERT_TRUE(timer.running);
  EXPECT_EQ(timer.interval, 10000);
  at(12000);
  timer.Fire();  // early: nothing yet, the rest timed again
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(timer.interval, 5300);
  EXPECT_EQ(journal.History().back().kind, RecordKind::Release);
  at(17300);
  timer.Fire();
  EXPECT_FALSE(timer.running);
  const JournalRecord last = journal.History().back();
  EXPECT_EQ(last.kind, RecordKind::CycleClosed);
  EXPECT_EQ(last.monoUs, 17300 * kMs);
  journal.Close();
  EXPECT_FALSE(timer.running);
}

}  // namespace
