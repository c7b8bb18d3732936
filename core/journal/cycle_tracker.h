#pragma once
// Reads the automatic cycle out of the emulator's own events, so the handlers need not report
// it: the operator's press opens a cycle; a car breaking the beam while RTS powers it, and the
// beam coming clear again, are its passages; the automation's press is the closing press.
//
// The verdict: the automation's release of its closing press starts a settle window
// (kSettleWindowUs) in which the barrier's open limit switch (DCD) is watched. The cycle is
// "finished" when DCD reads off and stays off to the window's end; it is abandoned as "left_open"
// when DCD comes on again after it had gone off (the barrier reversed, or was opened again), at
// once, or when DCD still reads on at the window's end (the barrier never left its open limit).
// An open limit not read since the port came back counts as unknown, not as on. A window cut
// short (the operator's next press, the end of the session) is judged on what it saw so far.
//
// A cycle still open when the next one is opened or the session ends is abandoned, with whether a
// car stood in the beam then. The phases follow the emulator's own cycle (see
// emulator/barrier_cycle.h), so the journal and the automation cannot disagree on them. Changes
// made without a port (journal_record.h, MadeWithoutPort) reached no barrier and open no cycle.
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/barrier_cycle.h"
#include "journal/journal_record.h"

class CycleTracker {
 public:
  // Long enough for a boom that takes up to about 5 s from fully open to closed to reach its
  // closed end, and, should it reverse just before (an obstacle, a second press), to travel back
  // to its open limit: the verdict waits for what the barrier does, not for one instant. Counted
  // from the closing release, which comes over a check interval after the closing press.
  static constexpr std::int64_t kSettleWindowUs = 10'000'000;

  // The cycle records that follow from `record` (same times; seq left 0), after the verdict of a
  // settle window that ended before it.
  std::vector<JournalRecord> Feed(const JournalRecord& record);
  // The verdict of a settle window that has ended by `monoUs`, stamped at the window's end.
  std::vector<JournalRecord> Settle(std::int64_t monoUs);
  // When a settle window ends; none while no verdict is pending.
  std::optional<std::int64_t> SettleDueUs() const;
  // The record that ends an open cycle when the session ends; none when no cycle is open.
  std::vector<JournalRecord> End(const JournalRecord& at);

 private:
  JournalRecord Phase(std::int64_t monoUs, std::int64_t wallUs, RecordKind kind, const char* outcome = "") const;
  JournalRecord Phase(const JournalRecord& at, RecordKind kind, const char* outcome = "") const {
    return Phase(at.monoUs, at.wallUs, kind, outcome);
  }
  // The verdict on the cycle whose window is open, judged at `monoUs`/`wallUs`.
  JournalRecord Verdict(std::int64_t monoUs, std::int64_t wallUs);

  int number_ = 0;
  bool open_ = false;  // a numbered cycle has been opened and has no outcome yet
  CycleState state_;
  bool rtsOn_ = false;
  bool beamBroken_ = false;
  bool dsrKnown_ = false;
  bool openLimitOn_ = false;  // DCD as last reported since the port was last lost
  // The settle window after the closing release: when it ends, and whether DCD has read off in it.
  bool settling_ = false;
  std::int64_t settleEndUs_ = 0, settleEndWallUs_ = 0;
  bool openLimitLeft_ = false;
};
