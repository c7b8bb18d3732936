// The journal's history in memory: each record comes back whole from its compact form, the levels
// of the lines ride along, and the bound holds for the records and for their texts.
#include <gtest/gtest.h>

#include "journal/journal_history.h"

namespace {

JournalRecord Rec(std::uint64_t seq, RecordKind kind, std::optional<ModemLine> line = std::nullopt,
                  std::optional<std::int64_t> value = std::nullopt, std::optional<Actor> source = std::nullopt,
                  std::string detail = {}) {
  JournalRecord r;
  r.seq = seq;
  r.monoUs = static_cast<std::int64_t>(seq) * 1000 - 5000;  // some before zero
  r.wallUs = 1'765'000'000'000'000 + static_cast<std::int64_t>(seq) * 1001;
  r.kind = kind;
  r.line = line;
  r.value = value;
  r.source = source;
  r.detail = std::move(detail);
  return r;
}

std::uint8_t Bit(ModemLine line) { return static_cast<std::uint8_t>(1u << static_cast<int>(line)); }

TEST(JournalHistory, EachRecordComesBackWholeWithTheLevelsAfterIt) {
  using K = RecordKind;
  using L = ModemLine;
  const std::vector<JournalRecord> records = {
      Rec(1, K::SessionStart, {}, {}, {}, "barrier-emulator journal 1"),
      Rec(2, K::Output, L::Rts, 1),
      Rec(3, K::Input, L::Ri, 1),
      Rec(4, K::Press, L::Dtr, 1, Actor::Operator),
      Rec(5, K::CycleOpened, {}, 1),
      Rec(6, K::DataReceived, {}, 0),  // a value of 0 is still a value
      Rec(7, K::Release, L::Dtr, 0, Actor::Automation),
      Rec(8, K::Error, {}, {}, {}, "Ошибка, \"порт\"\nвторая строка"),
      Rec(9, K::Dropped, {}, std::int64_t{1} << 40),
      Rec(10, K::Input, L::Ri, 0),
  };
  const std::vector<std::uint8_t> levels = {
      0, Bit(L::Rts), Bit(L::Rts) | Bit(L::Ri), Bit(L::Rts) | Bit(L::Ri) | Bit(L::Dtr),
      Bit(L::Rts) | Bit(L::Ri) | Bit(L::Dtr), Bit(L::Rts) | Bit(L::Ri) | Bit(L::Dtr), Bit(L::Rts) | Bit(L::Ri),
      Bit(L::Rts) | Bit(L::Ri), Bit(L::Rts) | Bit(L::Ri), Bit(L::Rts)};
  JournalHistory history(100);
  for (const auto& r : records) EXPECT_FALSE(history.Push(r));
  ASSERT_EQ(history.End(), records.size());
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(history.At(i), records[i]) << i;
    EXPECT_EQ(history.LevelsAt(i), levels[i]) << i;
  }
  EXPECT_EQ(history.FirstAfter(-10'000), 0u);
  EXPECT_EQ(history.FirstAfter(records[3].monoUs), 4u);
  EXPECT_EQ(history.FirstAfter(records.back().monoUs), history.End());
  // A new session starts with every line off.
  history.Push(Rec(11, K::SessionStart));
  EXPECT_EQ(history.LevelsAt(10), 0);
}

// After the port has closed or gone the inputs are unknown (the window shows them so) until each
// is reported again; the outputs stay as they were, and a new session knows every line.
TEST(JournalHistory, TheInputsAreUnknownFromThePortsLossOrCloseUntilEachIsReportedAgain) {
  using K = RecordKind;
  using L = ModemLine;
  const std::uint8_t inputs = Bit(L::Cts) | Bit(L::Dsr) | Bit(L::Dcd) | Bit(L::Ri);
  for (const K gone : {K::PortLost, K::PortClosed}) {
    JournalHistory history(100);
    history.Push(Rec(1, K::SessionStart));
    history.Push(Rec(2, K::Output, L::Rts, 1));
    history.Push(Rec(3, K::Input, L::Dsr, 1));
    history.Push(Rec(4, gone, {}, {}, {}, "/dev/ttyUSB0"));
    history.Push(Rec(5, K::PortBack, {}, {}, {}, "/dev/ttyUSB0"));
    history.Push(Rec(6, K::Input, L::Dsr, 0));
    history.Push(Rec(7, K::SessionStart));
    EXPECT_EQ(history.UnknownAt(2), 0);
    EXPECT_EQ(history.UnknownAt(3), inputs) << RecordKindName(gone);
    EXPECT_EQ(history.UnknownAt(4), inputs) << "back, but nothing reported yet";
    EXPECT_EQ(history.UnknownAt(5), inputs & ~Bit(L::Dsr)) << "DSR reported again";
    EXPECT_EQ(history.LevelsAt(5) & Bit(L::Rts), Bit(L::Rts)) << "an output is no input";
    EXPECT_EQ(history.UnknownAt(6), 0) << "a new session";
  }
}

TEST(JournalHistory, TheBoundHoldsForRecordsAndTheirTexts) {
  JournalHistory history(8);
  for (std::uint64_t seq = 1; seq <= 1000; ++seq) {
    // Every record names a port of its own, every other one the same port.
    const std::string port = seq % 2 ? "rfc2217://127.0.0.1:" + std::to_string(seq) : "SIM";
    EXPECT_EQ(history.Push(Rec(seq, RecordKind::PortLost, {}, {}, {}, port)), seq > 8);
    ASSERT_LE(history.Size(), 8u);
    ASSERT_LE(history.Texts(), 5u) << seq;  // four ports of their own and "SIM"
  }
  EXPECT_EQ(history.Begin(), 992u);
  EXPECT_EQ(history.At(999).detail, "SIM");
  EXPECT_EQ(history.At(998).detail, "rfc2217://127.0.0.1:999");
}

// Times far apart (hours of nothing, a wall clock set back a day), values beyond 32 bits, and a
// value with a text come back whole, while the bound drops records across all of them.
TEST(JournalHistory, FarTimesAndWideValuesComeBackWholeAcrossTheBound) {
  using K = RecordKind;
  std::vector<JournalRecord> records;
  std::int64_t mono = -3'000'000, wall = 1'765'000'000'000'000;
  const std::vector<std::pair<std::int64_t, std::int64_t>> steps = {
      {1000, 1000},                       // close together
      {5'000'000'000, 5'000'000'000},     // 83 minutes of nothing
      {10, -86'400'000'000},              // the wall clock set back a day
      {10, 2'100'000'000},                // and on by 35 minutes
      {std::int64_t{1} << 40, 7},         // twelve days on, the wall clock slow
  };
  std::uint64_t seq = 0;
  for (int round = 0; round < 3; ++round)
    for (const auto& [monoStep, wallStep] : steps) {
      mono += monoStep, wall += wallStep;
      JournalRecord r = Rec(++seq, K::DataReceived, {}, std::int64_t{1} << 35);
      r.monoUs = mono, r.wallUs = wall;
      records.push_back(r);
      JournalRecord closed = Rec(++seq, K::CycleClosed, {}, static_cast<std::int64_t>(seq), {}, "finished");
      closed.monoUs = mono + 1, closed.wallUs = wall + 1;
      records.push_back(closed);
      JournalRecord small = Rec(++seq, K::Input, ModemLine::Cts, -5);
      small.monoUs = mono + 2, small.wallUs = wall + 2;
      records.push_back(small);
    }
  JournalHistory history(7);
  for (std::size_t i = 0; i < records.size(); ++i) {
    history.Push(records[i]);
    for (std::uint64_t j = history.Begin(); j < history.End(); ++j) {
      ASSERT_EQ(history.At(j), records[j]) << "after " << i << ", record " << j;
      ASSERT_EQ(history.MonoUsAt(j), records[j].monoUs);
      ASSERT_EQ(history.WallUsAt(j), records[j].wallUs);
    }
    ASSERT_LE(history.Texts(), 1u);
  }
  EXPECT_EQ(history.FirstAfter(records[records.size() - 3].monoUs), history.End() - 2);
}

}  // namespace
