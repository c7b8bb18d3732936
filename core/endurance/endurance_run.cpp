/*
 * Judges an endurance run one cycle at a time from the journal's records, moving through Resting,
 * Starting, InCycle and back to Resting, or to Over. The driver calls Begin once and Tick at each
 * of its ticks; when WantsStart is true it calls PressComing, has the remote pressed, feeds the
 * records that follow and calls CycleStarted. Feed tracks the line levels and times the cycle from
 * presses, releases and DCD and DSR changes, while Tick adds the time-outs and ends the cycle once
 * the emulator is at rest and the journal's verdict is in or overdue. Fail keeps only a cycle's
 * first verdict.
 */
#include "endurance/endurance_run.h"

#include <algorithm>
#include <utility>

namespace {
// Truncates: 1999 us gives 1 ms.
std::int64_t Ms(std::int64_t us) { return us / 1000; }
}  // namespace

const char* CycleVerdictName(CycleVerdict verdict) {
  switch (verdict) {
    case CycleVerdict::Finished: return "finished";
    case CycleVerdict::LimitNotReached: return "limit_not_reached";
    case CycleVerdict::LimitNotLeft: return "limit_not_left";
    case CycleVerdict::BeamNeverClear: return "beam_never_clear";
    case CycleVerdict::PortLost: return "port_lost";
    case CycleVerdict::PressNotSent: return "press_not_sent";
    case CycleVerdict::EndedByOperator: return "ended_by_operator";
    case CycleVerdict::Stopped: return "stopped";
  }
  // Reached only for a value outside the listed verdicts.
  return "";
}

const char* CycleVerdictText(CycleVerdict verdict) {
  switch (verdict) {
    case CycleVerdict::Finished: return "finished";
    case CycleVerdict::LimitNotReached: return "open limit not reached within the time-out";
    case CycleVerdict::LimitNotLeft: return "open limit not left after closing";
    case CycleVerdict::BeamNeverClear: return "beam not clear within the time-out";
    case CycleVerdict::PortLost: return "port lost";
    case CycleVerdict::PressNotSent: return "the press did not reach the line";
    case CycleVerdict::EndedByOperator: return "ended by the operator";
    case CycleVerdict::Stopped: return "run stopped during the cycle";
  }
  return "";
}

// Ended by the operator and stopped are verdicts but not failures: they count in done and
// byVerdict but not in failed, and neither one calls the failed hook nor stops the run.
bool IsFailure(CycleVerdict verdict) {
  return verdict != CycleVerdict::Finished && verdict != CycleVerdict::EndedByOperator &&
         verdict != CycleVerdict::Stopped;
}

EnduranceRun::EnduranceRun(EnduranceOptions options, Hooks hooks) : options_(options), hooks_(std::move(hooks)) {}

void EnduranceRun::Begin(std::int64_t nowMonoUs, bool dcdOn, bool dsrOn) {
  dcdOn_ = dcdOn;
  dsrOn_ = dsrOn;
  nowUs_ = nowMonoUs;
  // Backdating the rest by one full pause makes WantsStart true the first time it is checked.
  restSinceUs_ = nowMonoUs - options_.pauseMs * 1000;  // the first cycle starts at once
  state_ = State::Resting;
}

bool EnduranceRun::WantsStart() const {
  // stopAfterCycle_ holds back any new cycle once a failure has asked the run to stop.
  return state_ == State::Resting && !stopAfterCycle_ && nowUs_ - restSinceUs_ >= options_.pauseMs * 1000;
}

void EnduranceRun::PressComing() {
  state_ = State::Starting;
  // The number survives the reset, but the line levels and dcdSeen_ are not reset at all: they
  // carry across cycles, so a limit seen once counts as wired for the rest of the run.
  const std::int64_t number = cycle_.number + 1;
  cycle_ = CycleMeasure{};
  cycle_.number = number;
  failed_ = pressSeen_ = closingPressed_ = closingReleased_ = dcdOnAtClosing_ = false;
  closingPressUs_ = closingReleaseUs_ = 0;
  journalCycle_.reset();
  journalJudged_ = false;
  beamDueUs_.reset();
  dsrOnSinceUs_ = 0;
}

void EnduranceRun::CycleStarted(std::int64_t nowMonoUs, std::int64_t nowWallUs, std::uint64_t lastSeq) {
  if (state_ != State::Starting) return;
  state_ = State::InCycle;
  // No operator press was fed between PressComing and this call, so the press never reached the
  // journal; the cycle starts now and fails at once.
  if (!pressSeen_) {
    cycle_.startMonoUs = nowMonoUs;
    cycle_.startWallUs = nowWallUs;
    Fail(CycleVerdict::PressNotSent, lastSeq, nowWallUs);
  }
}

void EnduranceRun::Feed(const JournalRecord& r) {
  lastSeq_ = r.seq;
  const bool inCycle = state_ == State::InCycle;
  const bool on = r.value.value_or(0) != 0;
  switch (r.kind) {
    case RecordKind::Input:
      if (r.line == ModemLine::Dcd) {
        if (on != dcdOn_) dcdSeen_ = true;
        // Timed even when late, and then failed: a tick may not have come between.
        if (inCycle && on && !dcdOn_ && !closingPressed_ && !cycle_.openMs && pressSeen_) {
          // Timed from the press's record: a press at 1 000 000 us and DCD coming on at 4 012 000
          // us give 3012 ms.
          cycle_.openMs = Ms(r.monoUs - cycle_.startMonoUs);
          if (*cycle_.openMs > options_.limitTimeoutMs) Fail(CycleVerdict::LimitNotReached, r.seq, r.wallUs);
        }
        // Close is timed only when DCD was on at the closing press, from that press to DCD
        // falling.
        if (inCycle && !on && dcdOn_ && closingPressed_ && dcdOnAtClosing_ && !cycle_.closeMs) {
          cycle_.closeMs = Ms(r.monoUs - closingPressUs_);
          if (*cycle_.closeMs > options_.limitTimeoutMs) Fail(CycleVerdict::LimitNotLeft, r.seq, r.wallUs);
        }
        dcdOn_ = on;
      } else if (r.line == ModemLine::Dsr) {
        // Each fall of DSR within the cycle counts as a beam interruption; the time of the latest
        // rise feeds the beam wait.
        if (inCycle && dsrOn_ && !on) ++cycle_.beamInterruptions;
        if (on && !dsrOn_) dsrOnSinceUs_ = r.monoUs;
        dsrOn_ = on;
      }
      break;
    case RecordKind::Press:
      if (r.source == Actor::Operator) {
        // The first operator press after PressComing is the run's own press and marks the cycle's
        // start; any later operator press during the cycle ends it.
        if (state_ == State::Starting && !pressSeen_) {
          pressSeen_ = true;
          cycle_.startSeq = r.seq;
          cycle_.startMonoUs = r.monoUs;
          cycle_.startWallUs = r.wallUs;
        } else if (inCycle) {
          Fail(CycleVerdict::EndedByOperator, r.seq, r.wallUs);  // the operator began another
        }
      } else if (inCycle && !closingPressed_) {
        closingPressed_ = true;
        closingPressUs_ = r.monoUs;
        dcdOnAtClosing_ = dcdOn_;
        // Beam wait runs from when the beam was due to the latest rise of DSR, and is 0 when DSR
        // came on before that.
        if (beamDueUs_) cycle_.beamWaitMs = std::max<std::int64_t>(0, Ms(dsrOnSinceUs_ - *beamDueUs_));
        // The limit reads on already (stuck, or the barrier never closed): that shows as a limit
        // that is not left, not as one not reached.
        if (dcdSeen_ && !cycle_.openMs && !dcdOn_) Fail(CycleVerdict::LimitNotReached, r.seq, r.wallUs);
      }
      break;
    case RecordKind::Release:
      if (!inCycle) break;
      if (r.source == Actor::Operator) {
        // An operator release that comes before the closing release ends the cycle as ended by the
        // operator.
        if (!closingReleased_) Fail(CycleVerdict::EndedByOperator, r.seq, r.wallUs);
      } else if (!closingPressed_) {
        // The first non-operator release before the closing press fixes when the beam is due:
        // periodMs after that release.
        if (!beamDueUs_) beamDueUs_ = r.monoUs + options_.periodMs * 1000;
      } else if (!closingReleased_) {
        closingReleased_ = true;
        closingReleaseUs_ = r.monoUs;
      }
      break;
    case RecordKind::CycleOpened:
      // The journal numbers the cycle the run's press opened.
      if ((state_ == State::Starting || inCycle) && pressSeen_ && !journalCycle_) journalCycle_ = r.value;
      break;
    case RecordKind::CycleClosed:
    case RecordKind::CycleAbandoned:
      // Records for another journal cycle, or any that arrive before the run's cycle has its
      // number, are ignored.
      if (!inCycle || !journalCycle_ || r.value != journalCycle_) break;
      journalJudged_ = true;
      // Only an abandonment with the detail left_open fails the cycle; any other close or
      // abandonment just marks the journal's verdict as in.
      if (r.kind == RecordKind::CycleAbandoned && r.detail == "left_open") Fail(CycleVerdict::LimitNotLeft, r.seq, r.wallUs);
      break;
    case RecordKind::PortLost:
      if (inCycle || state_ == State::Starting) Fail(CycleVerdict::PortLost, r.seq, r.wallUs);
      break;
    default:
      break;
  }
}

// The first verdict of a cycle wins, and later calls do nothing.
void EnduranceRun::Fail(CycleVerdict verdict, std::uint64_t seq, std::int64_t wallUs) {
  if (failed_) return;
  failed_ = true;
  cycle_.verdict = verdict;
  cycle_.verdictSeq = seq;
  cycle_.verdictWallUs = wallUs;
  // Verdicts that are not failures are recorded without calling the hook and without stopping the
  // run.
  if (!IsFailure(verdict)) return;
  if (options_.stopOnFirstFailure) stopAfterCycle_ = true;
  if (hooks_.failed) hooks_.failed(cycle_);
}

bool EnduranceRun::Judged(std::int64_t nowMonoUs) const {
  // Before the closing release there is no journal verdict to wait for; after it, the cycle waits
  // for the journal until kVerdictOverdueUs has passed.
  if (!closingReleased_ || journalJudged_) return true;
  return nowMonoUs - closingReleaseUs_ > kVerdictOverdueUs;
}

void EnduranceRun::Tick(std::int64_t nowMonoUs, std::int64_t nowWallUs, bool atRest, std::uint64_t lastSeq) {
  nowUs_ = nowMonoUs;
  if (state_ != State::InCycle) return;
  const std::int64_t limitUs = options_.limitTimeoutMs * 1000;
  // Applies only to a limit seen to change during the run, so an unwired limit never fails this
  // way.
  if (pressSeen_ && dcdSeen_ && !cycle_.openMs && !closingPressed_ && !dcdOn_ &&
      nowMonoUs - cycle_.startMonoUs > limitUs)
    Fail(CycleVerdict::LimitNotReached, lastSeq, nowWallUs);
  if (beamDueUs_ && !closingPressed_ && !dsrOn_ && nowMonoUs - *beamDueUs_ > options_.beamTimeoutMs * 1000)
    Fail(CycleVerdict::BeamNeverClear, lastSeq, nowWallUs);
  // The cycle also needs the emulator at rest, so a cycle still running is never cut short here.
  if (atRest && Judged(nowMonoUs)) EndCycle(nowMonoUs, lastSeq, nowWallUs);
}

void EnduranceRun::EndCycle(std::int64_t nowMonoUs, std::uint64_t seq, std::int64_t wallUs) {
  // limitWired reflects the whole run so far, not this cycle alone.
  cycle_.limitWired = dcdSeen_;
  if (!failed_) {
    cycle_.verdict = CycleVerdict::Finished;
    cycle_.verdictSeq = seq;
    cycle_.verdictWallUs = wallUs;
  }
  ++counts_.done;
  ++counts_.byVerdict[static_cast<int>(cycle_.verdict)];
  if (cycle_.verdict == CycleVerdict::Finished) ++counts_.finished;
  if (IsFailure(cycle_.verdict)) ++counts_.failed;
  state_ = State::Resting;
  restSinceUs_ = nowMonoUs;
  // The hook sees the cycle before the run may turn Over: with cycles set to 3, the third EndCycle
  // ends the run, and with 0 the run goes on.
  if (hooks_.cycleEnded) hooks_.cycleEnded(cycle_);
  if (stopAfterCycle_ || (options_.cycles > 0 && counts_.done >= options_.cycles)) state_ = State::Over;
}

void EnduranceRun::Stop(std::int64_t nowWallUs, std::uint64_t lastSeq) {
  if (state_ == State::Over) return;
  // A cycle in progress is reported as stopped through cycleEnded but is not counted in done; from
  // Resting the run simply ends.
  if (state_ == State::InCycle || state_ == State::Starting) {
    cycle_.limitWired = dcdSeen_;
    cycle_.verdict = CycleVerdict::Stopped;
    cycle_.verdictSeq = lastSeq;
    cycle_.verdictWallUs = nowWallUs;
    if (hooks_.cycleEnded) hooks_.cycleEnded(cycle_);
  }
  state_ = State::Over;
}
