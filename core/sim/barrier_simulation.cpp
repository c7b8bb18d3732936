#include "sim/barrier_simulation.h"

#include <algorithm>

namespace {

// Keeps every duration positive where a zero would let two events fall on one instant forever.
BarrierSimulationParams Sanitised(BarrierSimulationParams p) {
  p.travelMs = std::max<std::int64_t>(p.travelMs, 1);
  p.beamDwellMs = std::max<std::int64_t>(p.beamDwellMs, 1);
  p.carGapMs = std::max<std::int64_t>(p.carGapMs, 0);
  p.minCarIntervalMs = std::max<std::int64_t>(p.minCarIntervalMs, 1);
  p.maxCarIntervalMs = std::max(p.maxCarIntervalMs, p.minCarIntervalMs);
  p.missChance = std::clamp(p.missChance, 0.0, 1.0);
  p.stallChance = std::clamp(p.stallChance, 0.0, 1.0);
  return p;
}

}  // namespace

BarrierSimulation::BarrierSimulation(const BarrierSimulationParams& params, std::int64_t startMs)
    : params_(Sanitised(params)),
      random_(params.seed),
      faults_(params.seed ^ 0x5eedu),
      nowMs_(startMs),
      dtr_(params.linesOnAtStart),
      rts_(params.linesOnAtStart) {
  reported_ = Status();
  ScheduleNextArrival();
}

void BarrierSimulation::Advance(std::int64_t nowMs) {
  if (nowMs < nowMs_) return;
  for (;;) {
    const std::int64_t next = NextEventTime();
    if (next > nowMs) break;
    nowMs_ = next;
    ProcessDueEvents();
  }
  nowMs_ = nowMs;
}

void BarrierSimulation::SetDtr(bool on) {
  const bool rising = on && !dtr_;
  dtr_ = on;
  if (rising) Press();
  ProcessDueEvents();
}

void BarrierSimulation::RaiseLinesAtOpen() {
  dtr_ = true;
  rts_ = true;
  NoteLineChanges();
}

void BarrierSimulation::SetRts(bool on) {
  rts_ = on;
  NoteLineChanges();
}

ModemStatus BarrierSimulation::Status() const {
  ModemStatus s;
  s.cts = queuedCars_ > 0;
  s.dsr = rts_ && !carInBeam_ && !BeamStuck();
  s.dcd = phase_ == BarrierPhase::Open || LimitStuck();
  s.ring = false;
  return s;
}

unsigned BarrierSimulation::TakeLineChanges() {
  const unsigned c = changes_;
  changes_ = 0;
  return c;
}

std::int64_t BarrierSimulation::NextLineChangeTime(std::int64_t horizonMs) const {
  if (changes_ != 0) return nowMs_;
  const std::int64_t horizon = nowMs_ + horizonMs;
  BarrierSimulation ahead = *this;  // the same draws of the same generator: the same future
  for (;;) {
    const std::int64_t next = ahead.NextEventTime();
    if (next >= horizon) return horizon;
    ahead.Advance(next);
    if (ahead.changes_ != 0) return next;
  }
}

std::int64_t BarrierSimulation::NextEventTime() const {
  std::int64_t next = nextArrivalMs_;
  if (Moving()) next = std::min(next, TravelEndMs());
  if (stallAtMs_ >= 0) next = std::min(next, stallAtMs_);
  if (carInBeam_) next = std::min(next, beamLeaveMs_);
  if (CarMayEnter()) next = std::min(next, EntryTimeMs());
  return next;
}

std::int64_t BarrierSimulation::PositionMs() const {
  const std::int64_t moved = nowMs_ - motionStartMs_;
  switch (phase_) {
    case BarrierPhase::Opening:
      return std::min(motionStartPosMs_ + moved, params_.travelMs);
    case BarrierPhase::Closing:
      return std::max<std::int64_t>(motionStartPosMs_ - moved, 0);
    default:
      return restingPosMs_;
  }
}

// Handles everything due at the current time, in one fixed order so that events falling on the
// same millisecond always play out alike. Afterwards nothing is due at the current time.
void BarrierSimulation::ProcessDueEvents() {
  if (stallAtMs_ >= 0 && stallAtMs_ <= nowMs_) {
    restingPosMs_ = PositionMs();
    phase_ = BarrierPhase::Stalled;
    stallAtMs_ = -1;
    ++stalls_;
  }
  if (Moving() && TravelEndMs() <= nowMs_) FinishTravel();
  NoteLineChanges();

  if (carInBeam_ && beamLeaveMs_ <= nowMs_) {
    carInBeam_ = false;
    ++carsPassed_;
    nextEntryAllowedMs_ = nowMs_ + params_.carGapMs;
  }
  NoteLineChanges();

  if (nextArrivalMs_ <= nowMs_) {
    CarArrives();
    ScheduleNextArrival();
  }
  // No look here: a car arriving at the open barrier drives straight in without flicking CTS.

  if (CarMayEnter() && EntryTimeMs() <= nowMs_) {
    --queuedCars_;
    carInBeam_ = true;
    beamLeaveMs_ = nowMs_ + params_.beamDwellMs;
  }
  NoteLineChanges();
}

void BarrierSimulation::FinishTravel() {
  if (phase_ == BarrierPhase::Opening) {
    phase_ = BarrierPhase::Open;
    restingPosMs_ = params_.travelMs;
  } else if (phase_ == BarrierPhase::Closing) {
    phase_ = BarrierPhase::Closed;
    restingPosMs_ = 0;
  }
}

void BarrierSimulation::StartMotion(BarrierPhase phase) {
  const std::int64_t from = PositionMs();
  phase_ = phase;
  motionStartMs_ = nowMs_;
  motionStartPosMs_ = from;
  stallAtMs_ = -1;
  if (TravelEndMs() <= nowMs_) {
    FinishTravel();  // already at that end
  } else if (phase == BarrierPhase::Opening && FaultDraw(params_.stallChance)) {
    // Somewhere strictly between here and the limit.
    const auto way = static_cast<std::uint64_t>(TravelEndMs() - nowMs_);
    stallAtMs_ = nowMs_ + (way > 1 ? 1 + static_cast<std::int64_t>(faults_() % (way - 1)) : 0);
    if (stallAtMs_ == nowMs_) stallAtMs_ = -1;  // no room to stall in
  }
}

// Open - close - open: every press sends the boom the other way from where it is.
// A stalled boom closes on the next press.
void BarrierSimulation::Press() {
  ++presses_;
  if (FaultDraw(params_.missChance)) {
    ++missedPresses_;
    NoteLineChanges();  // a stuck fault may begin with this press
    return;
  }
  switch (phase_) {
    case BarrierPhase::Closed:
    case BarrierPhase::Closing:
      StartMotion(BarrierPhase::Opening);
      break;
    case BarrierPhase::Open:
    case BarrierPhase::Opening:
    case BarrierPhase::Stalled:
      StartMotion(BarrierPhase::Closing);
      break;
  }
}

// No draw at all for a fault that is off, so switching faults on or off changes nothing else.
// The raw output of minstd_rand is fixed by the C++ standard: the same faults everywhere.
bool BarrierSimulation::FaultDraw(double chance) {
  if (chance <= 0) return false;
  constexpr std::uint32_t kSteps = 1'000'000;
  const auto threshold = static_cast<std::uint32_t>(chance * kSteps + 0.5);
  return static_cast<std::uint32_t>(faults_() % kSteps) < threshold;
}

bool BarrierSimulation::LimitStuck() const {
  return params_.limitStuckFromPress >= 0 && presses_ >= params_.limitStuckFromPress;
}

bool BarrierSimulation::BeamStuck() const {
  return params_.beamStuckFromPress >= 0 && presses_ >= params_.beamStuckFromPress;
}

void BarrierSimulation::CarArrives() {
  if (queuedCars_ >= kMaxQueuedCars) return;  // the queue is full: this car drives away
  ++queuedCars_;
  ++carsArrived_;
}

// Uses the generator's raw output, whose sequence the C++ standard fixes for std::mt19937, so a
// seed gives the same arrivals with every standard library.
void BarrierSimulation::ScheduleNextArrival() {
  const auto span = static_cast<std::uint64_t>(params_.maxCarIntervalMs - params_.minCarIntervalMs) + 1;
  const auto draw = static_cast<std::uint64_t>(random_()) % span;
  nextArrivalMs_ = nowMs_ + params_.minCarIntervalMs + static_cast<std::int64_t>(draw);
}

void BarrierSimulation::NoteLineChanges() {
  const ModemStatus now = Status();
  if (now.cts != reported_.cts) changes_ |= kEventCts;
  if (now.dsr != reported_.dsr) changes_ |= kEventDsr;
  if (now.dcd != reported_.dcd) changes_ |= kEventDcd;
  reported_ = now;
}

std::int64_t BarrierSimulation::TravelEndMs() const {
  return phase_ == BarrierPhase::Opening ? motionStartMs_ + (params_.travelMs - motionStartPosMs_)
                                         : motionStartMs_ + motionStartPosMs_;
}

bool BarrierSimulation::CarMayEnter() const {
  return phase_ == BarrierPhase::Open && queuedCars_ > 0 && !carInBeam_;
}

std::int64_t BarrierSimulation::EntryTimeMs() const { return std::max(nextEntryAllowedMs_, nowMs_); }
