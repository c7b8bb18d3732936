#include "endurance/endurance_driver.h"

#include <algorithm>
#include <utility>

EnduranceDriver::EnduranceDriver(Emulator& emulator, Journal& journal, EnduranceOptions options, Hooks hooks)
    : emulator_(emulator),
      journal_(journal),
      hooks_(std::move(hooks)),
      run_(options, EnduranceRun::Hooks{[this](const CycleMeasure& c) {
                                          if (hooks_.failed) hooks_.failed(c);
                                        },
                                        [this](const CycleMeasure& c) {
                                          stats_.Add(c);
                                          last_ = c;
                                          if (hooks_.cycleEnded) hooks_.cycleEnded(c);
                                        }}) {}

void EnduranceDriver::Start() {
  bool dcd = false, dsr = false;
  journal_.Read([&](const JournalHistory& history, const JournalSummary&) {
    cursor_ = history.End();
    if (!history.Empty()) {
      const std::uint8_t levels = history.LevelsAt(history.End() - 1);
      dcd = (levels >> static_cast<int>(ModemLine::Dcd)) & 1u;
      dsr = (levels >> static_cast<int>(ModemLine::Dsr)) & 1u;
    }
  });
  startWallUs_ = journal_.Clock().WallUs();
  run_.Begin(journal_.Clock().MonotonicUs(), dcd, dsr);
}

void EnduranceDriver::FeedNewRecords() {
  batch_.clear();
  journal_.Read([&](const JournalHistory& history, const JournalSummary&) {
    // Records the history let go of before they were read are gone for the run as well; at the
    // journal's bound that takes hundreds of thousands of records within one tick.
    for (std::uint64_t i = std::max(cursor_, history.Begin()); i < history.End(); ++i) batch_.push_back(history.At(i));
    cursor_ = history.End();
  });
  for (const auto& r : batch_) run_.Feed(r);
}

bool EnduranceDriver::EmulatorAtRest() const {
  const EmulatorState& s = emulator_.State();
  // As the operator's opening click: only a cycle at rest (idle or done, no request standing)
  // starts anew. A click while the barrier waits to close would only switch the request off.
  const CyclePhase phase = s.Cycle.Phase();
  return !s.Cycle.Requested() && !s.Cycle.RemoteHeld() && (phase == CyclePhase::Idle || phase == CyclePhase::Done);
}

void EnduranceDriver::Tick() {
  if (!run_.Running()) return;
  // The journal's verdict on a cycle comes at the end of its settle window; asked here as well,
  // so that it does not hang on a timer the journal may not have (harmless when none is due).
  journal_.Settle();
  FeedNewRecords();
  JournalClock& clock = journal_.Clock();
  run_.Tick(clock.MonotonicUs(), clock.WallUs(), EmulatorAtRest(), LastSeq());
  // With no port open, or its device away, nothing can reach the barrier: the next cycle waits
  // for the port (an unattended bench tries it again) instead of failing at every pause.
  const EmulatorState& s = emulator_.State();
  const bool portReady = s.Port && s.Port->IsOpen() && !s.PortAway;
  if (run_.WantsStart() && EmulatorAtRest() && portReady) {
    run_.PressComing();
    emulator_.RunUiHandler([this] { emulator_.ToggleRemote(); });
    FeedNewRecords();
    run_.CycleStarted(clock.MonotonicUs(), clock.WallUs(), LastSeq());
    run_.Tick(clock.MonotonicUs(), clock.WallUs(), EmulatorAtRest(), LastSeq());
  }
  if (!run_.Running()) {
    endWallUs_ = clock.WallUs();
    endedBecause_ = run_.Options().stopOnFirstFailure && run_.Counts().failed > 0 ? "stopped on the first failure"
                                                                                  : "all cycles done";
    if (hooks_.over) hooks_.over();
  }
}

void EnduranceDriver::Stop(const std::string& why) {
  if (!run_.Running()) return;
  // The journal's verdict on a cycle comes at the end of its settle window; asked here as well,
  // so that it does not hang on a timer the journal may not have (harmless when none is due).
  journal_.Settle();
  FeedNewRecords();
  endWallUs_ = journal_.Clock().WallUs();
  endedBecause_ = why;
  run_.Stop(endWallUs_, LastSeq());
}

EnduranceReportData EnduranceDriver::Report() const {
  EnduranceReportData d;
  d.portName = emulator_.State().PortName;
  d.options = run_.Options();
  d.checkIntervalSec = emulator_.State().CheckIntervalSec;
  d.startWallUs = startWallUs_;
  d.endWallUs = endWallUs_ ? endWallUs_ : journal_.Clock().WallUs();
  d.endedBecause = endedBecause_.empty() ? "still running" : endedBecause_;
  d.counts = run_.Counts();
  d.limitWired = run_.LimitWired();
  d.stats = &stats_;
  d.journalDirectory = journal_.Directory();
  return d;
}

std::string EnduranceDriver::StatusText() const {
  const EnduranceCounts& c = run_.Counts();
  std::string text = "Endurance: " + std::to_string(c.done);
  if (run_.Options().cycles > 0) text += "/" + std::to_string(run_.Options().cycles);
  text += " done, " + std::to_string(c.failed) + " failed";
  if (last_) {
    if (!last_->limitWired) {
      text += "; limit not wired";
    } else {
      text += "; open " + (last_->openMs ? std::to_string(*last_->openMs) + " ms" : std::string("-"));
      text += ", close " + (last_->closeMs ? std::to_string(*last_->closeMs) + " ms" : std::string("-"));
    }
  }
  return text;
}
