#pragma once
// The simulated barrier as a pure model: the barrier drive, its remote-control input, the beam
// sensor and the cars, stepped through simulated time by the caller. No clock and no threads, so
// the same seed and the same calls always give the same story.
//
// Wiring as on the bench:
// - DTR lights optocoupler 2, which presses the remote-control button: a press is a rising edge
//   of DTR; holding or releasing the line does nothing more.
// - RTS powers optocoupler 1 of the beam sensor: DSR is on exactly while RTS is on and no car
//   stands in the beam.
// - DCD (RLSD) is the "fully open" limit switch: on while the barrier stands fully open.
// - CTS is the loop detector in front of the barrier: on while at least one car waits there (a
//   car that finds the barrier open drives straight into the beam without lighting it).
// - RI is never on.
//
// The drive works open - close - open on its single button: a press while closed starts opening,
// a press while open starts closing, and a press during travel reverses the motion from where the
// boom is (opening turns into closing and closing into opening), so the way back takes as long as
// the way already travelled.
//
// Cars arrive one by one at random intervals drawn uniformly from [minCarIntervalMs,
// maxCarIntervalMs] by std::mt19937 from the seed. An arriving car joins the queue in front of the
// barrier (at most kMaxQueuedCars; more drive away). While the barrier is fully open, the first
// car of the queue drives into the beam, stands in it for beamDwellMs and drives off; the next car
// follows carGapMs after it. A car never enters the beam unless the barrier is fully open; a car
// already in the beam finishes its passage whatever the barrier does.
//
// Faults, for endurance runs and demonstrations (all off by default, and then no draw is made, so
// a seed gives the same cars with or without them): a press the drive misses (missChance), an
// opening that stalls before the open limit (stallChance: the boom stops at a point drawn between
// its start and the limit; the next press sends it closing), the open limit switch stuck on and
// the beam stuck broken from a given press on. Their draws come from a generator of their own,
// seeded from the same seed, so the cars do not change when a fault is switched on.
#include <cstdint>
#include <random>

#include "serial/serial_device.h"

struct BarrierSimulationParams {
  std::uint32_t seed = 1;
  std::int64_t travelMs = 3000;        // closed to fully open, and back
  std::int64_t beamDwellMs = 1500;     // a car standing in the beam
  std::int64_t carGapMs = 1000;        // from one car leaving the beam to the next entering it
  std::int64_t minCarIntervalMs = 4000;
  std::int64_t maxCarIntervalMs = 12000;
  // DTR and RTS already on at the start, as right after opening a real port; that is no press.
  bool linesOnAtStart = false;

  double missChance = 0;   // 0..1: a press the drive does not take
  double stallChance = 0;  // 0..1: an opening that stops before the open limit
  // From this press on (counted from 1; 0: from the start) the open limit reads on, or the beam
  // reads broken, whatever the boom or the cars do; -1: never.
  int limitStuckFromPress = -1;
  int beamStuckFromPress = -1;
};

// Stalled: the drive stopped between the ends (see stallChance).
enum class BarrierPhase { Closed, Opening, Open, Closing, Stalled };

class BarrierSimulation {
 public:
  static constexpr int kMaxQueuedCars = 3;

  // The simulation starts at time startMs with the barrier closed and no car; DTR and RTS as
  // params.linesOnAtStart says. The starting line states are not reported as changes.
  BarrierSimulation(const BarrierSimulationParams& params, std::int64_t startMs);

  // Runs everything due up to nowMs, in time order. A time earlier than the current one is
  // ignored (time never runs backwards).
  void Advance(std::int64_t nowMs);

  // Line changes at the current time; call Advance first to set the time.
  void SetDtr(bool on);
  void SetRts(bool on);
  // DTR and RTS come on as a port's open raises them when the cable is connected again; like the
  // lines at the start, that is no press.
  void RaiseLinesAtOpen();

  ModemStatus Status() const;
  // The lines that changed (kEventCts, kEventDsr, kEventDcd) since the last call, including
  // changes that have since gone back: a car that passes between two calls still shows as a DSR
  // change.
  unsigned TakeLineChanges();
  // When the next thing happens on its own (the boom reaching its end, a car arriving, entering
  // or leaving the beam); always later than the current time.
  std::int64_t NextEventTime() const;
  // When the lines next change on their own, looking at most horizonMs ahead (that time when
  // nothing changes before it): the events in between, such as a car joining a queue that
  // already holds the loop detector on, change nothing that can be seen.
  std::int64_t NextLineChangeTime(std::int64_t horizonMs) const;

  std::int64_t NowMs() const { return nowMs_; }
  BarrierPhase Phase() const { return phase_; }
  // How far the boom is open, 0 (closed) to travelMs (fully open).
  std::int64_t PositionMs() const;
  int QueuedCars() const { return queuedCars_; }
  bool CarInBeam() const { return carInBeam_; }
  int CarsPassed() const { return carsPassed_; }
  int CarsArrived() const { return carsArrived_; }
  int Presses() const { return presses_; }            // rising edges of DTR, missed ones included
  int MissedPresses() const { return missedPresses_; }
  int Stalls() const { return stalls_; }

 private:
  void ProcessDueEvents();
  void FinishTravel();
  void StartMotion(BarrierPhase phase);
  void Press();
  void CarArrives();
  void ScheduleNextArrival();
  void NoteLineChanges();
  std::int64_t TravelEndMs() const;
  bool Moving() const { return phase_ == BarrierPhase::Opening || phase_ == BarrierPhase::Closing; }
  bool CarMayEnter() const;
  bool FaultDraw(double chance);
  bool LimitStuck() const;
  bool BeamStuck() const;
  std::int64_t EntryTimeMs() const;

  BarrierSimulationParams params_;
  std::mt19937 random_;
  std::minstd_rand faults_;  // small: the simulation is copied to look ahead
  std::int64_t nowMs_;

  BarrierPhase phase_ = BarrierPhase::Closed;
  std::int64_t motionStartMs_ = 0;     // when the current motion began
  std::int64_t motionStartPosMs_ = 0;  // the boom's position then
  std::int64_t restingPosMs_ = 0;      // position while not moving
  std::int64_t stallAtMs_ = -1;        // when the current opening stalls; -1: it does not

  std::int64_t nextArrivalMs_ = 0;
  int queuedCars_ = 0;
  bool carInBeam_ = false;
  std::int64_t beamLeaveMs_ = 0;
  std::int64_t nextEntryAllowedMs_ = 0;

  bool dtr_ = false;
  bool rts_ = false;
  ModemStatus reported_;  // the status when changes were last noted
  unsigned changes_ = 0;
  int carsPassed_ = 0;
  int carsArrived_ = 0;
  int presses_ = 0;
  int missedPresses_ = 0;
  int stalls_ = 0;
};
