#include "journal/cycle_tracker.h"

JournalRecord CycleTracker::Phase(const JournalRecord& at, RecordKind kind, const char* outcome) const {
  JournalRecord r;
  r.monoUs = at.monoUs;
  r.wallUs = at.wallUs;
  r.kind = kind;
  r.value = number_;
  r.detail = outcome;
  return r;
}

std::vector<JournalRecord> CycleTracker::End(const JournalRecord& at) {
  std::vector<JournalRecord> out;
  if (open_) out.push_back(Phase(at, RecordKind::CycleAbandoned, beamBroken_ ? "beam_broken" : "unfinished"));
  open_ = false;
  return out;
}

std::vector<JournalRecord> CycleTracker::Feed(const JournalRecord& r) {
  std::vector<JournalRecord> out;
  switch (r.kind) {
    case RecordKind::SessionStart:
      *this = CycleTracker();
      break;
    case RecordKind::Press:
      if (r.source == Actor::Operator) {
        out = End(r);
        ++number_;
        open_ = true;
        phase_ = PhaseAfter(phase_, CycleEvent::OperatorPress);
        out.push_back(Phase(r, RecordKind::CycleOpened));
      } else if (open_ && phase_ == CyclePhase::WaitingToClose) {
        phase_ = PhaseAfter(phase_, CycleEvent::ClosingPress);
        out.push_back(Phase(r, RecordKind::ClosingPress));
      }
      break;
    case RecordKind::Release: {
      const CyclePhase before = phase_;
      phase_ = PhaseAfter(phase_, r.source == Actor::Operator ? CycleEvent::OperatorRelease : CycleEvent::AutomaticRelease);
      if (open_ && before == CyclePhase::ClosingPress && phase_ == CyclePhase::Done) {
        out.push_back(openLimitOn_ ? Phase(r, RecordKind::CycleAbandoned, "left_open")
                                   : Phase(r, RecordKind::CycleClosed, "finished"));
        open_ = false;
      }
      break;
    }
    case RecordKind::Output:
      if (r.line == ModemLine::Rts) {
        rtsOn_ = r.value.value_or(0) != 0;
        // Without power the beam sensor reads "broken" whatever stands in the lane.
        beamBroken_ = false;
        dsrKnown_ = false;
      }
      break;
    case RecordKind::PortLost:
      openLimitOn_ = false;  // unknown until read again
      break;
    case RecordKind::Input:
      if (r.line == ModemLine::Dcd) openLimitOn_ = r.value.value_or(0) != 0;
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
