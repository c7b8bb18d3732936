// The endurance run's verdicts and timings from the journal's records: a table of what a barrier
// can do (reach its limit late, never, stick on it, keep the beam broken, lose the port) against
// the verdict and the timings the run gives each cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "endurance/endurance_run.h"

namespace {

// One step of a scripted story: a record at a time, or a tick (kind Tick) with the emulator at
// rest or not.
struct Step {
  enum What { Record, TickBusy, TickAtRest, Start } what;
  std::int64_t ms;
  RecordKind kind = RecordKind::Input;
  ModemLine line = ModemLine::Dcd;
  int value = 0;
  Actor source = Actor::Operator;
  const char* detail = "";
};

Step In(std::int64_t ms, ModemLine line, int v) { return {Step::Record, ms, RecordKind::Input, line, v}; }
Step Press(std::int64_t ms, Actor a) { return {Step::Record, ms, RecordKind::Press, ModemLine::Dtr, 1, a}; }
Step Release(std::int64_t ms, Actor a) { return {Step::Record, ms, RecordKind::Release, ModemLine::Dtr, 0, a}; }
Step Lost(std::int64_t ms) { return {Step::Record, ms, RecordKind::PortLost}; }
// The journal's records on its cycle n: opened (with the operator's press), and its verdict.
Step Opened(std::int64_t ms, int n) { return {Step::Record, ms, RecordKind::CycleOpened, ModemLine::Dtr, n}; }
Step Finished(std::int64_t ms, int n) {
  return {Step::Record, ms, RecordKind::CycleClosed, ModemLine::Dtr, n, Actor::Operator, "finished"};
}
Step LeftOpen(std::int64_t ms, int n) {
  return {Step::Record, ms, RecordKind::CycleAbandoned, ModemLine::Dtr, n, Actor::Operator, "left_open"};
}
Step Busy(std::int64_t ms) { return {Step::TickBusy, ms}; }
Step Rest(std::int64_t ms) { return {Step::TickAtRest, ms}; }
Step StartAt(std::int64_t ms) { return {Step::Start, ms}; }

// The barrier's usual cycle from a press at p (ms): released at p+1100, the limit on at
// p+openAt, the closing press at p+6200 (period 5 s), the limit off closeAt after it, released at
// p+7300, at rest from then; the journal's verdict once the limit has gone off (or, when it
// stays on, at the end of its window, made short here).
std::vector<Step> Cycle(std::int64_t p, std::int64_t openAt, std::int64_t closeAt) {
  const int n = static_cast<int>(p / 10000) + 1;
  std::vector<Step> s{StartAt(p), Press(p, Actor::Operator), Opened(p, n), Busy(p + 500),
                      Release(p + 1100, Actor::Automation)};
  if (openAt >= 0) s.push_back(In(p + openAt, ModemLine::Dcd, 1));
  s.push_back(Press(p + 6200, Actor::Automation));
  if (closeAt >= 0) s.push_back(In(p + 6200 + closeAt, ModemLine::Dcd, 0));
  s.push_back(Busy(p + 6800));
  s.push_back(Release(p + 7300, Actor::Automation));
  s.push_back(Rest(p + 7400));
  if (openAt >= 0 && closeAt < 0)
    s.push_back(LeftOpen(p + 7500, n));
  else
    s.push_back(Finished(std::max(p + 7500, p + 6200 + closeAt + 50), n));
  s.push_back(Rest(std::max(p + 7600, p + 6200 + closeAt + 100)));
  return s;
}

struct Outcome {
  std::vector<CycleMeasure> ended, failed;
  EnduranceCounts counts;
};

Outcome Play(std::vector<Step> story, EnduranceOptions options = {}) {
  std::stable_sort(story.begin(), story.end(), [](const Step& a, const Step& b) { return a.ms < b.ms; });
  Outcome out;
  EnduranceRun run(options, {[&](const CycleMeasure& c) { out.failed.push_back(c); },
                             [&](const CycleMeasure& c) { out.ended.push_back(c); }});
  run.Begin(0, false, true);
  std::uint64_t seq = 0;
  for (const Step& s : story) {
    const std::int64_t us = s.ms * 1000;
    switch (s.what) {
      case Step::Record: {
        JournalRecord r;
        r.seq = ++seq;
        r.monoUs = us;
        r.wallUs = 1'000'000'000'000'000 + us;
        r.kind = s.kind;
        if (s.kind != RecordKind::PortLost) {
          r.line = s.line;
          r.value = s.value;
        }
        r.detail = s.detail;
        if (s.kind == RecordKind::Press || s.kind == RecordKind::Release) r.source = s.source;
        run.Feed(r);
        if (s.kind == RecordKind::Press && s.source == Actor::Operator) run.CycleStarted(us, r.wallUs, seq);
        break;
      }
      case Step::Start:
        run.Tick(us, 0, true, seq);
        EXPECT_TRUE(run.WantsStart()) << "at " << s.ms;
        run.PressComing();
        break;
      case Step::TickBusy:
      case Step::TickAtRest:
        run.Tick(us, 1'000'000'000'000'000 + us, s.what == Step::TickAtRest, seq);
        break;
    }
  }
  out.counts = run.Counts();
  return out;
}

std::string Opt(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "-"; }

// "verdict open/close/beam interruptions" per cycle.
std::string Summary(const std::vector<CycleMeasure>& cycles) {
  std::string s;
  for (const auto& c : cycles)
    s += std::string(CycleVerdictName(c.verdict)) + " " + Opt(c.openMs) + "/" + Opt(c.closeMs) + "/" +
         Opt(c.beamWaitMs) + " " + std::to_string(c.beamInterruptions) + (c.limitWired ? "" : " not-wired") + "; ";
  return s;
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(EnduranceRun, FaultsToVerdictsAndTimings) {
  struct Case {
    const char* name;
    std::vector<Step> story;
    std::string expected;
  };
  EnduranceOptions opt;
  opt.pauseMs = 1000;
  opt.limitTimeoutMs = 4000;
  opt.beamTimeoutMs = 3000;
  const std::vector<Case> cases = {
      {"a good barrier", Join({Cycle(0, 3000, 150), Cycle(10000, 3012, 149)}),
       "finished 3000/150/0 0; finished 3012/149/0 0; "},
      // DCD never changes: no timing, no limit verdict.
      {"limit not wired", Join({Cycle(0, -1, -1), Cycle(10000, -1, -1)}),
       "finished -/-/0 0 not-wired; finished -/-/0 0 not-wired; "},
      // Wired by the first cycle; the second never reaches its limit before the closing press.
      {"limit not reached (closing press first)", Join({Cycle(0, 3000, 100), Cycle(10000, -1, -1)}),
       "finished 3000/100/0 0; limit_not_reached -/-/0 0; "},
      // ... or later than the time-out (4 s), though before the closing press.
      {"limit not reached within the time-out", Join({Cycle(0, 3000, 100), Cycle(10000, 4500, 100)}),
       "finished 3000/100/0 0; limit_not_reached 4500/100/0 0; "},
      // The limit stays on after the closing press; the cycle ends once the time-out has passed.
      // The journal found the limit still on at its window's end.
      {"limit not left", Cycle(0, 3000, -1), "limit_not_left 3000/-/0 0; "},
      {"limit left late but within the time-out", Cycle(0, 3000, 3900), "finished 3000/3900/0 0; "},
      {"limit left later than the time-out", Cycle(0, 3000, 4100), "limit_not_left 3000/4100/0 0; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Play(c.story, opt);
    EXPECT_EQ(Summary(o.ended), c.expected);
    std::int64_t failures = 0;
    for (const auto& e : o.ended) failures += IsFailure(e.verdict);
    EXPECT_EQ(o.counts.failed, failures);
    EXPECT_EQ(o.failed.size(), static_cast<std::size_t>(failures)) << "told once per failed cycle";
  }
}

TEST(EnduranceRun, TheBeamWaitAndItsTimeOut) {
  EnduranceOptions opt;
  opt.pauseMs = 1000;
  opt.beamTimeoutMs = 3000;
  opt.periodMs = 5000;
  // A car breaks the beam at 2000 and leaves at 8100: the closing press, due at 6100 (release
  // 1100 + period), waited 2000 ms for it.
  const Outcome waited = Play({StartAt(0), Press(0, Actor::Operator), Opened(0, 1), Release(1100, Actor::Automation),
                               In(2000, ModemLine::Dsr, 0), Busy(6100), In(8100, ModemLine::Dsr, 1),
                               Press(8200, Actor::Automation), Release(9300, Actor::Automation), Rest(9400),
                               Finished(19300, 1), Rest(19400)},
                              opt);
  EXPECT_EQ(Summary(waited.ended), "finished -/-/2000 1 not-wired; ");
  // Broken from 2000 to 9500: more than the time-out after 6100. The failure is told at the tick
  // the time-out has passed by (its seq the last record then); the cycle goes on to its end.
  const Outcome stuck = Play({StartAt(0), Press(0, Actor::Operator), Opened(0, 1), Release(1100, Actor::Automation),
                              In(2000, ModemLine::Dsr, 0), Busy(9000), Busy(9200), In(9500, ModemLine::Dsr, 1),
                              Press(9600, Actor::Automation), Release(10700, Actor::Automation), Rest(10800),
                              Finished(20700, 1), Rest(20800)},
                             opt);
  EXPECT_EQ(Summary(stuck.ended), "beam_never_clear -/-/3400 1 not-wired; ");
  ASSERT_EQ(stuck.failed.size(), 1u);
  EXPECT_EQ(stuck.failed[0].verdictSeq, 4u);
  EXPECT_EQ(stuck.failed[0].verdictWallUs, 1'000'000'000'000'000 + 9'200'000);
}

// At rest after its closing release, a cycle waits for the journal's verdict on it (none of
// another cycle counts); a journal that never gives one lets it end once the window is overdue.
TEST(EnduranceRun, WaitsForTheJournalsVerdict) {
  EnduranceOptions opt;
  opt.pauseMs = 1000;
  const std::vector<Step> cycle = {StartAt(0), Press(0, Actor::Operator), Opened(0, 4), Release(1100, Actor::Automation),
                                   Press(6200, Actor::Automation), Release(7300, Actor::Automation), Rest(7400)};
  EXPECT_EQ(Play(Join({cycle, {Rest(16000)}}), opt).ended.size(), 0u);
  EXPECT_EQ(Play(Join({cycle, {Finished(17300, 3), Rest(17400)}}), opt).ended.size(), 0u) << "another cycle's";
  EXPECT_EQ(Summary(Play(Join({cycle, {Finished(17300, 4), Rest(17400)}}), opt).ended), "finished -/-/0 0 not-wired; ");
  EXPECT_EQ(Summary(Play(Join({cycle, {LeftOpen(17300, 4), Rest(17400)}}), opt).ended),
            "limit_not_left -/-/0 0 not-wired; ");
  EXPECT_EQ(Play(Join({cycle, {Rest(22300)}}), opt).ended.size(), 0u);
  EXPECT_EQ(Summary(Play(Join({cycle, {Rest(22400)}}), opt).ended), "finished -/-/0 0 not-wired; ") << "overdue";
}

TEST(EnduranceRun, PortLostPressNotSentOperatorAndStop) {
  EnduranceOptions opt;
  opt.pauseMs = 1000;
  const Outcome lost = Play(Join({{StartAt(0), Press(0, Actor::Operator), Lost(700)}, {Rest(900)}}), opt);
  EXPECT_EQ(Summary(lost.ended), "port_lost -/-/- 0 not-wired; ");
  EXPECT_EQ(lost.ended[0].verdictSeq, 2u);
  EXPECT_EQ(lost.ended[0].startSeq, 1u);

  // The press made no record: it never reached the line.
  EnduranceRun run(opt, {});
  run.Begin(0, false, true);
  run.Tick(0, 0, true, 0);
  ASSERT_TRUE(run.WantsStart());
  run.PressComing();
  run.CycleStarted(0, 5, 0);
  run.Tick(100'000, 6, true, 0);
  EXPECT_EQ(run.Counts().byVerdict[static_cast<int>(CycleVerdict::PressNotSent)], 1);
  EXPECT_FALSE(run.WantsStart()) << "the pause first";
  run.Tick(1'100'000, 7, true, 0);
  EXPECT_TRUE(run.WantsStart());

  const Outcome byHand = Play({StartAt(0), Press(0, Actor::Operator), Release(400, Actor::Operator), Rest(500)}, opt);
  EXPECT_EQ(Summary(byHand.ended), "ended_by_operator -/-/- 0 not-wired; ");
  EXPECT_EQ(byHand.counts.failed, 0);
  EXPECT_EQ(byHand.counts.done, 1);
}

TEST(EnduranceRun, CountsStopOnFirstFailureAndTheAskedNumber) {
  EnduranceOptions opt;
  opt.pauseMs = 1000;
  opt.cycles = 2;
  EnduranceRun run(opt, {});
  run.Begin(0, false, true);
  std::uint64_t seq = 0;
  auto feed = [&](RecordKind kind, std::int64_t ms, Actor a) {
    JournalRecord r;
    r.seq = ++seq;
    r.monoUs = ms * 1000;
    r.kind = kind;
    r.line = ModemLine::Dtr;
    r.source = a;
    run.Feed(r);
  };
  for (int c = 0; c < 2; ++c) {
    const std::int64_t p = c * 10000;
    run.Tick(p * 1000, 0, true, seq);
    ASSERT_TRUE(run.WantsStart());
    run.PressComing();
    feed(RecordKind::Press, p, Actor::Operator);
    JournalRecord opened;
    opened.seq = ++seq;
    opened.monoUs = p * 1000;
    opened.kind = RecordKind::CycleOpened;
    opened.value = c + 1;
    run.Feed(opened);
    run.CycleStarted(p * 1000, 0, seq);
    feed(RecordKind::Release, p + 1100, Actor::Automation);
    feed(RecordKind::Press, p + 6200, Actor::Automation);
    feed(RecordKind::Release, p + 7300, Actor::Automation);
    run.Tick((p + 7400) * 1000, 0, true, seq);
    EXPECT_EQ(run.Counts().done, c) << "the journal's verdict first";
    JournalRecord verdict;
    verdict.seq = ++seq;
    verdict.monoUs = (p + 7500) * 1000;
    verdict.kind = RecordKind::CycleClosed;
    verdict.value = c + 1;
    verdict.detail = "finished";
    run.Feed(verdict);
    run.Tick((p + 7600) * 1000, 0, true, seq);
  }
  EXPECT_EQ(run.Counts().done, 2);
  EXPECT_FALSE(run.Running()) << "two asked, two done";

  opt.cycles = 0;
  opt.stopOnFirstFailure = true;
  const Outcome stop = Play(Join({Cycle(0, 3000, 100), Cycle(10000, -1, -1)}), opt);
  EXPECT_EQ(stop.counts.failed, 1);
  EnduranceRun again(opt, {});
  again.Begin(0, false, true);
  again.Stop(5, 0);
  EXPECT_FALSE(again.Running());
}

}  // namespace
