#pragma once
// The journal as a logic analyser sees it: the level of each line over time and the cycles as
// intervals. Every session starts with all lines off, as the program does (inputs show off until
// the serial layer reports them).
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "journal/journal_record.h"

struct LevelChange {
  std::int64_t monoUs;
  bool on;
};

enum class CycleOutcome { Running, Finished, Abandoned };

struct CycleBand {
  std::int64_t number = 0;
  std::int64_t startUs = 0;
  std::int64_t endUs = 0;  // for a running cycle: the last record's time
  CycleOutcome outcome = CycleOutcome::Running;
  struct Interval {
    std::int64_t fromUs, toUs;
  };
  std::vector<Interval> beamBroken;  // a car in the beam; toUs of one still there: endUs (-1 in CycleBands)
};

// The cycles of a journal as its records come: the last band runs (its end follows the latest
// record, a car still in the beam has toUs -1) until a record closes it.
class CycleBands {
 public:
  // Takes in the next record; true when a band changed.
  bool Feed(const JournalRecord& record);
  const std::deque<CycleBand>& Bands() const { return bands_; }
  // Drops the bands that ended before `monoUs` (the start of what is still kept).
  void ForgetBefore(std::int64_t monoUs);

 private:
  void Close(std::int64_t at, CycleOutcome outcome);

  // Oldest first; a deque, because once the history is full the oldest band goes at about every
  // cycle, and taking it off the front of a vector moved every band kept.
  std::deque<CycleBand> bands_;
  bool running_ = false;  // bands_.back() runs
};

struct JournalTraces {
  std::array<std::vector<LevelChange>, kModemLineCount> lines;  // indexed by ModemLine
  std::vector<CycleBand> cycles;
  std::int64_t firstUs = 0, lastUs = 0;

  // The level at a time: the last change at or before it (off before the first).
  bool LevelAt(ModemLine line, std::int64_t monoUs) const;
};

// The level a record sets, if it sets one.
bool RecordSetsLevel(const JournalRecord& record, ModemLine& line, bool& on);

// After the port has closed or gone the inputs' levels are unknown (the window shows them so),
// until the serial layer reports each again: true for the records that make them so.
bool RecordMakesInputsUnknown(const JournalRecord& record);
// The inputs as bits of a line mask (bit n: ModemLine(n)).
inline constexpr std::uint8_t kInputLinesMask =
    (1u << static_cast<int>(ModemLine::Cts)) | (1u << static_cast<int>(ModemLine::Dsr)) |
    (1u << static_cast<int>(ModemLine::Dcd)) | (1u << static_cast<int>(ModemLine::Ri));

JournalTraces BuildTraces(const std::vector<JournalRecord>& records);
