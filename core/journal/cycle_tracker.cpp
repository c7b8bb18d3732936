/*
 * Derives cycle records from the journal's own records: Feed steps the emulator's cycle state on
 * each press or release, opening a numbered cycle on the operator's press, marking the closing
 * press and starting a settle window on the closing release. DCD readings in that window decide
 * finished or left_open through Verdict, early on an off-then-on or when Settle finds the window's
 * end passed.
 */
#include "journal/cycle_tracker.h"

JournalRecord CycleTracker::Phase(std::int64_t monoUs, std::int64_t wallUs, RecordKind kind,
                                  const char* outcome) const {
  JournalRecord r;
  r.monoUs = monoUs;
  r.wallUs = wallUs;
  r.kind = kind;
  r.value = number_;
  r.detail = outcome;
  return r;
}

JournalRecord CycleTracker::Verdict(std::int64_t monoUs, std::int64_t wallUs) {
  settling_ = false;
  open_ = false;
  return openLimitOn_ ? Phase(monoUs, wallUs, RecordKind::CycleAbandoned, "left_open")
                      : Phase(monoUs, wallUs, RecordKind::CycleClosed, "finished");
}

std::vector<JournalRecord> CycleTracker::Settle(std::int64_t monoUs) {
  std::vector<JournalRecord> out;
  // Stamped at the window's end rather than when it was noticed, so a verdict found late keeps its
  // true time.
  if (settling_ && monoUs >= settleEndUs_) out.push_back(Verdict(settleEndUs_, settleEndWallUs_));
  return out;
}

std::optional<std::int64_t> CycleTracker::SettleDueUs() const {
  if (!settling_) return std::nullopt;
  return settleEndUs_;
}

std::vector<JournalRecord> CycleTracker::End(const JournalRecord& at) {
  std::vector<JournalRecord> out;
  // A window still open is judged early on what it saw; a cycle not yet in its window is
  // abandoned, noting whether a car stood in the beam.
  if (settling_)
    out.push_back(Verdict(at.monoUs, at.wallUs));
  else if (open_)
    out.push_back(Phase(at, RecordKind::CycleAbandoned, beamBroken_ ? "beam_broken" : "unfinished"));
  open_ = false;
  return out;
}

std::vector<JournalRecord> CycleTracker::Feed(const JournalRecord& r) {
  // A window that ended before this record gives its verdict first, so the output stays in time
  // order.
  std::vector<JournalRecord> out = Settle(r.monoUs);
  auto add = [&out](std::vector<JournalRecord> more) {
    for (auto& m : more) out.push_back(std::move(m));
  };
  switch (r.kind) {
    case RecordKind::SessionStart:
      *this = CycleTracker();
      break;
    case RecordKind::Press:
    case RecordKind::Release: {
      if (MadeWithoutPort(r)) break;  // reached no barrier
      const bool pressed = r.kind == RecordKind::Press;
      const bool byOperator = r.source == Actor::Operator;
      const CycleEvent event = byOperator ? CycleEvent::OperatorClick
                               : pressed  ? CycleEvent::ClosingPress
                                          : CycleEvent::AutomaticRelease;
      const CycleState before = state_;
      state_ = StateAfterSeen(state_, event, pressed ? RemoteLine::Press : RemoteLine::Release);
      // The operator's press ends any previous cycle first, so its abandonment or verdict comes
      // before the new CycleOpened.
      if (byOperator && pressed) {
        add(End(r));
        ++number_;
        open_ = true;
        out.push_back(Phase(r, RecordKind::CycleOpened));
      } else if (open_ && before.phase == CyclePhase::WaitingToClose && state_.phase == CyclePhase::ClosingPress) {
        out.push_back(Phase(r, RecordKind::ClosingPress));
      } else if (open_ && before.phase == CyclePhase::ClosingPress && state_.phase == CyclePhase::Done) {
        settling_ = true;
        settleEndUs_ = r.monoUs + kSettleWindowUs;
        settleEndWallUs_ = r.wallUs + kSettleWindowUs;
        // When DCD already reads off at the release, the limit counts as left from the start.
        openLimitLeft_ = !openLimitOn_;
      }
      break;
    }
    case RecordKind::Output:
      if (r.line == ModemLine::Rts) {
        rtsOn_ = r.value.value_or(0) != 0;
        // Without power the beam sensor reads "broken" whatever stands in the lane.
        beamBroken_ = false;
        // The first DSR reading after RTS changes only sets the beam state; it makes no passage
        // record.
        dsrKnown_ = false;
      }
      break;
    case RecordKind::PortLost:
      openLimitOn_ = false;  // unknown until read again
      // Losing the port during the window counts as leaving the limit, so DCD reading on again
      // afterwards ends the window as left_open.
      if (settling_) openLimitLeft_ = true;
      break;
    case RecordKind::Input:
      if (r.line == ModemLine::Dcd) {
        openLimitOn_ = r.value.value_or(0) != 0;
        if (settling_) {
          if (!openLimitOn_) openLimitLeft_ = true;
          // Off, then on again: the barrier went back to its open limit. No need to wait.
          else if (openLimitLeft_) out.push_back(Verdict(r.monoUs, r.wallUs));
        }
      }
      if (r.line == ModemLine::Dsr && rtsOn_) {
        const bool broken = r.value.value_or(0) == 0;
        if (broken != beamBroken_ && open_ && dsrKnown_)
          out.push_back(Phase(r, broken ? RecordKind::CarInBeam : RecordKind::BeamClear));
        beamBroken_ = broken;
        dsrKnown_ = true;
      }
      break;
    default:
      break;
  }
  return out;
}
