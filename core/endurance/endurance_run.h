#pragma once
// An endurance run: the bench starts the automatic cycle again and again, as an operator's opening
// press would, and measures each cycle from the journal's records (the line events with the times
// the journal gave them as the serial layer handed them over, and their sequence numbers).
//
// The run only starts cycles; the emulator's own cycle does the rest (hold, wait for a clear beam
// and the period, closing press, hold). Per cycle it measures:
// - the opening press to the open limit (DCD on), and the closing press to the limit going off,
//   once DCD is wired: seen to change at least once in the run; before that the cycle says "not
//   wired" and has no limit timings or limit verdicts;
// - how long the closing press waited for the beam after the period had passed (0 when the beam
//   was clear then), and how often a car broke the beam during the cycle;
// - the verdict: finished, or failed with the first reason seen (the limit not reached within the
//   limit time-out, or before the closing press; the limit not left: still on when the journal's
//   settle window ended, or left later than the time-out after the closing press; the beam not clear within the beam time-out after the period; the port lost;
//   the opening press did not reach the line). A failed cycle is followed to its end all the same.
// A cycle that reached its closing release ends with the journal's verdict on it (the settle
// window after that release, journal/cycle_tracker.h): "left_open" fails it as a limit not left,
// unless it failed before; one ended earlier (the operator, the port) ends once the emulator's
// cycle is at rest. The next one starts after the pause, so no press of the run ever cuts a
// settle window short. Plain data, no clock: the caller
// feeds the journal's records in order and ticks with the journal's monotonic time.
#include <cstdint>
#include <functional>
#include <optional>

#include "journal/cycle_tracker.h"
#include "journal/journal_record.h"

struct EnduranceOptions {
  std::int64_t cycles = 0;  // 0: until stopped
  std::int64_t pauseMs = 5000;
  bool stopOnFirstFailure = false;
  std::int64_t limitTimeoutMs = 30000;
  std::int64_t beamTimeoutMs = 120000;
  std::int64_t periodMs = 5000;  // the check period: from the release the closing press may come
};

enum class CycleVerdict : std::uint8_t {
  Finished,
  LimitNotReached,
  LimitNotLeft,
  BeamNeverClear,
  PortLost,
  PressNotSent,
  EndedByOperator,  // the operator released a press being held: the cycle ended early
  Stopped,          // the run stopped while the cycle went on; not counted
};
inline constexpr int kCycleVerdictCount = 8;

// "finished", "limit_not_reached", ... as in the CSV file.
const char* CycleVerdictName(CycleVerdict verdict);
// The operator's words (English, as in the report).
const char* CycleVerdictText(CycleVerdict verdict);
bool IsFailure(CycleVerdict verdict);

struct CycleMeasure {
  std::int64_t number = 0;       // 1, 2, ...
  std::int64_t startMonoUs = 0;  // the opening press (or the attempt)
  std::int64_t startWallUs = 0;
  std::uint64_t startSeq = 0;    // the opening press's journal record; 0 when none
  std::uint64_t verdictSeq = 0;  // the last journal record when the verdict was reached
  std::int64_t verdictWallUs = 0;
  bool limitWired = false;
  std::optional<std::int64_t> openMs;   // opening press to DCD on
  std::optional<std::int64_t> closeMs;  // closing press to DCD off
  std::optional<std::int64_t> beamWaitMs;
  int beamInterruptions = 0;
  CycleVerdict verdict = CycleVerdict::Finished;
};

struct EnduranceCounts {
  std::int64_t done = 0;  // cycles ended, with whatever verdict but Stopped
  std::int64_t finished = 0;
  std::int64_t failed = 0;
  std::int64_t byVerdict[kCycleVerdictCount] = {};
};

class EnduranceRun {
 public:
  struct Hooks {
    std::function<void(const CycleMeasure&)> failed;      // at the moment a cycle fails
    std::function<void(const CycleMeasure&)> cycleEnded;  // with its verdict
  };

  EnduranceRun(EnduranceOptions options, Hooks hooks);

  // The lines as they stand when the run begins (from the journal's levels).
  void Begin(std::int64_t nowMonoUs, bool dcdOn, bool dsrOn);
  // Every journal record from the run's beginning on, in order.
  void Feed(const JournalRecord& record);
  // Time passes: time-outs, the end of a cycle, the pause. `atRest`: the emulator's cycle is idle
  // or done and its remote released, so a press would open a new one. `lastSeq`/`wallUs`: where
  // the journal stands now, for verdicts reached by a time-out.
  void Tick(std::int64_t nowMonoUs, std::int64_t nowWallUs, bool atRest, std::uint64_t lastSeq);
  // True when a cycle should be started now: call PressComing, press, Feed the records the press
  // made, then CycleStarted.
  bool WantsStart() const;
  void PressComing();
  // The press was made (or tried); a press whose record did not come never reached the line.
  void CycleStarted(std::int64_t nowMonoUs, std::int64_t nowWallUs, std::uint64_t lastSeq);
  // Ends the run: a cycle in progress is ended as Stopped.
  void Stop(std::int64_t nowWallUs, std::uint64_t lastSeq);

  bool Running() const { return state_ != State::Over; }
  const EnduranceCounts& Counts() const { return counts_; }
  const EnduranceOptions& Options() const { return options_; }
  bool LimitWired() const { return dcdSeen_; }
  // The cycle in progress, if one is.
  const CycleMeasure* Current() const { return state_ == State::InCycle ? &cycle_ : nullptr; }

 private:
  enum class State { Resting, Starting, InCycle, Over };
  void Fail(CycleVerdict verdict, std::uint64_t seq, std::int64_t wallUs);
  void EndCycle(std::int64_t nowMonoUs, std::uint64_t seq, std::int64_t wallUs);
  // The cycle may end: judged by the journal, or ended before its closing release, or the
  // journal's verdict overdue (a journal that was closed).
  bool Judged(std::int64_t nowMonoUs) const;
  static constexpr std::int64_t kVerdictOverdueUs = CycleTracker::kSettleWindowUs + 5'000'000;

  EnduranceOptions options_;
  Hooks hooks_;
  State state_ = State::Resting;
  std::int64_t restSinceUs_ = 0;
  std::int64_t nowUs_ = 0;
  bool stopAfterCycle_ = false;
  EnduranceCounts counts_;

  // The lines.
  bool dcdOn_ = false, dsrOn_ = false, dcdSeen_ = false;
  std::uint64_t lastSeq_ = 0;

  // The cycle in progress.
  CycleMeasure cycle_;
  bool failed_ = false;
  bool pressSeen_ = false;
  bool closingPressed_ = false, closingReleased_ = false;
  std::int64_t closingPressUs_ = 0, closingReleaseUs_ = 0;
  std::optional<std::int64_t> journalCycle_;  // the journal's number for this cycle
  bool journalJudged_ = false;                // its verdict came
  bool dcdOnAtClosing_ = false;
  std::optional<std::int64_t> beamDueUs_;  // the release plus the period
  std::int64_t dsrOnSinceUs_ = 0;          // when the beam last came clear
};
