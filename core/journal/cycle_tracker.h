#pragma once
// Reads the automatic cycle out of the emulator's own events, so the handlers need not report
// it: the operator's press opens a cycle; a car breaking the beam while RTS powers it, and the
// beam coming clear again, are its passages; the automation's press is the closing press, and
// the automation's release after it closes the cycle, finished, unless the barrier's open limit
// switch (DCD) still reads on then: the barrier did not close, and the cycle is abandoned as
// "left_open" (an open limit not read since the port came back counts as unknown, not as on).
// A cycle still open when the next one is opened or the session ends is abandoned, with whether a
// car stood in the beam then. The phases
// follow the emulator's own cycle (see emulator/cycle_phase.h), so the journal and the automation
// cannot disagree on them.
#include <vector>

#include "emulator/cycle_phase.h"
#include "journal/journal_record.h"

class CycleTracker {
 public:
  // The cycle records that follow from `record` (same times; seq left 0).
  std::vector<JournalRecord> Feed(const JournalRecord& record);
  // The record that ends an open cycle when the session ends; none when no cycle is open.
  std::vector<JournalRecord> End(const JournalRecord& at);

 private:
  JournalRecord Phase(const JournalRecord& at, RecordKind kind, const char* outcome = "") const;

  int number_ = 0;
  bool open_ = false;  // a numbered cycle has been opened and not yet closed or abandoned
  CyclePhase phase_ = CyclePhase::Idle;
  bool rtsOn_ = false;
  bool beamBroken_ = false;
  bool dsrKnown_ = false;
  bool openLimitOn_ = false;  // DCD as last reported since the port was last lost
};
