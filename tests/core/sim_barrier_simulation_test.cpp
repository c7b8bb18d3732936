// The barrier model on its own: drive, beam sensor, cars, seeds.
#include <gtest/gtest.h>

#include <vector>

#include "sim/barrier_simulation.h"

namespace {

constexpr std::int64_t kNever = 1'000'000'000;  // a car interval that keeps the lane empty

BarrierSimulationParams NoCars() {
  BarrierSimulationParams p;
  p.minCarIntervalMs = p.maxCarIntervalMs = kNever;
  return p;
}

// Cars exactly every `intervalMs`, the first one `intervalMs` after the start.
BarrierSimulationParams CarsEvery(std::int64_t intervalMs) {
  BarrierSimulationParams p;
  p.minCarIntervalMs = p.maxCarIntervalMs = intervalMs;
  return p;
}

void Press(BarrierSimulation& sim, std::int64_t atMs) {
  sim.Advance(atMs);
  sim.SetDtr(true);
  sim.SetDtr(false);
}

TEST(BarrierSimulation, PressOpensAfterTravelTimeAndNextPressCloses) {
  BarrierSimulation sim(NoCars(), 0);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closed);

  sim.SetDtr(true);  // the press is the rising edge; holding DTR does nothing more
  sim.Advance(2999);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Opening);
  EXPECT_EQ(sim.PositionMs(), 2999);
  EXPECT_FALSE(sim.Status().dcd);
  EXPECT_EQ(sim.TakeLineChanges(), 0u);
  EXPECT_EQ(sim.NextEventTime(), 3000);

  sim.Advance(3000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Open);
  EXPECT_TRUE(sim.Status().dcd);  // the open limit switch
  EXPECT_EQ(sim.TakeLineChanges(), unsigned(kEventDcd));

  sim.Advance(4000);
  sim.SetDtr(true);  // still held: no second press
  sim.SetDtr(false);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Open);

  Press(sim, 5000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closing);
  EXPECT_FALSE(sim.Status().dcd);
  sim.Advance(7999);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closing);
  EXPECT_EQ(sim.PositionMs(), 1);
  sim.Advance(8000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closed);
  EXPECT_EQ(sim.PositionMs(), 0);
}

// Open - close - open: a press during travel sends the boom back from where it is.
TEST(BarrierSimulation, PressDuringTravelReverses) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> presses;
    BarrierPhase phaseAfterLastPress;
    std::int64_t endMs;  // when the boom reaches its end
    BarrierPhase endPhase;
  };
  const Case cases[] = {
      {"while opening", {0, 1000}, BarrierPhase::Closing, 2000, BarrierPhase::Closed},
      {"while closing", {0, 3000, 4000}, BarrierPhase::Opening, 5000, BarrierPhase::Open},
      {"twice while opening", {0, 1000, 1500}, BarrierPhase::Opening, 4000, BarrierPhase::Open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarrierSimulation sim(NoCars(), 0);
    for (std::int64_t t : c.presses) Press(sim, t);
    EXPECT_EQ(sim.Phase(), c.phaseAfterLastPress);
    sim.Advance(c.endMs - 1);
    EXPECT_EQ(sim.Phase(), c.phaseAfterLastPress);
    sim.Advance(c.endMs);
    EXPECT_EQ(sim.Phase(), c.endPhase);
  }
}

TEST(BarrierSimulation, DsrIsOnWhileRtsIsOnAndNoCarStandsInTheBeam) {
  BarrierSimulation sim(CarsEvery(10000), 0);
  EXPECT_FALSE(sim.Status().dsr);  // the sensor is unpowered
  sim.SetRts(true);
  EXPECT_TRUE(sim.Status().dsr);
  EXPECT_EQ(sim.TakeLineChanges(), unsigned(kEventDsr));

  Press(sim, 0);
  sim.Advance(10000);  // a car arrives at the open barrier and drives into the beam at once
  ASSERT_TRUE(sim.CarInBeam());
  EXPECT_FALSE(sim.Status().dsr);
  sim.SetRts(false);
  EXPECT_FALSE(sim.Status().dsr);
  sim.SetRts(true);
  EXPECT_FALSE(sim.Status().dsr);  // powered, but the car still cuts the beam
  sim.Advance(11500);              // the car drives off
  EXPECT_TRUE(sim.Status().dsr);
  sim.SetRts(false);
  EXPECT_FALSE(sim.Status().dsr);
}

TEST(BarrierSimulation, CarAtClosedBarrierWaitsAndCutsTheBeamOnlyOnceItIsOpen) {
  BarrierSimulation sim(CarsEvery(4000), 0);
  sim.SetRts(true);
  sim.TakeLineChanges();

  sim.Advance(4000);
  EXPECT_EQ(sim.QueuedCars(), 1);
  EXPECT_TRUE(sim.Status().cts);  // the loop detector sees the waiting car
  EXPECT_EQ(sim.TakeLineChanges(), unsigned(kEventCts));

  sim.Advance(9000);  // a second car queues; the barrier stays shut, the beam intact
  EXPECT_EQ(sim.QueuedCars(), 2);
  EXPECT_TRUE(sim.Status().dsr);
  EXPECT_EQ(sim.TakeLineChanges() & kEventDsr, 0u);

  Press(sim, 9000);
  sim.Advance(11999);  // still opening: nobody drives in
  EXPECT_FALSE(sim.CarInBeam());
  EXPECT_TRUE(sim.Status().dsr);

  sim.Advance(12000);  // fully open: the first car drives into the beam
  EXPECT_TRUE(sim.CarInBeam());
  EXPECT_FALSE(sim.Status().dsr);
  // Cars queued at 4000 and 8000, one arrives at 12000, one has entered.
  EXPECT_EQ(sim.QueuedCars(), 2);

  sim.Advance(13500);  // it drives off after the dwell time
  EXPECT_TRUE(sim.Status().dsr);
  EXPECT_EQ(sim.CarsPassed(), 1);
  sim.Advance(14499);  // the next keeps its distance
  EXPECT_FALSE(sim.CarInBeam());
  sim.Advance(14500);
  EXPECT_TRUE(sim.CarInBeam());

  Press(sim, 15000);  // closing with a car in the beam: that car still completes its passage
  sim.Advance(16000);
  EXPECT_FALSE(sim.CarInBeam());
  EXPECT_EQ(sim.CarsPassed(), 2);
  sim.Advance(30000);  // closed again: the queue waits and the beam stays intact
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closed);
  EXPECT_FALSE(sim.CarInBeam());
  EXPECT_EQ(sim.QueuedCars(), BarrierSimulation::kMaxQueuedCars);
}

TEST(BarrierSimulation, ChangeThatWentBackBetweenTwoLooksIsStillReported) {
  BarrierSimulation sim(CarsEvery(4000), 0);
  sim.SetRts(true);
  Press(sim, 0);
  sim.TakeLineChanges();
  sim.Advance(6000);  // the car came at 4000 and drove off at 5500
  EXPECT_TRUE(sim.Status().dsr);
  EXPECT_EQ(sim.CarsPassed(), 1);
  EXPECT_NE(sim.TakeLineChanges() & kEventDsr, 0u);
}

std::vector<std::int64_t> ArrivalTimes(std::uint32_t seed, int count) {
  BarrierSimulationParams p;
  p.seed = seed;
  BarrierSimulation sim(p, 0);
  Press(sim, 0);  // keep the barrier open so the queue never fills
  std::vector<std::int64_t> times;
  int arrived = 0;
  while (static_cast<int>(times.size()) < count) {
    sim.Advance(sim.NextEventTime());
    if (sim.CarsArrived() != arrived) {
      arrived = sim.CarsArrived();
      times.push_back(sim.NowMs());
    }
  }
  return times;
}

TEST(BarrierSimulation, SameSeedGivesSameCarArrivals) {
  const auto a = ArrivalTimes(42, 30);
  EXPECT_EQ(a, ArrivalTimes(42, 30));
  EXPECT_NE(a, ArrivalTimes(43, 30));

  const BarrierSimulationParams p;
  std::int64_t previous = 0;
  for (std::int64_t t : a) {
    EXPECT_GE(t - previous, p.minCarIntervalMs);
    EXPECT_LE(t - previous, p.maxCarIntervalMs);
    previous = t;
  }
}

TEST(BarrierSimulation, TimeNeverRunsBackwards) {
  BarrierSimulation sim(NoCars(), 1000);
  Press(sim, 2000);
  sim.Advance(1500);
  EXPECT_EQ(sim.NowMs(), 2000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Opening);
}

// The simulated device sleeps until the lines next change: that time must be exactly when stepping
// through every event would first report a change, whatever the barrier and the cars are doing.
TEST(BarrierSimulation, NextLineChangeTimeIsWhenSteppingFirstReportsAChange) {
  constexpr std::int64_t kLookAhead = 120'000;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    BarrierSimulationParams params;
    params.seed = seed;
    params.linesOnAtStart = true;  // RTS powers the sensor, so cars in the beam show on DSR
    BarrierSimulation sim(params, 0);
    for (int change = 0; change < 12; ++change) {
      if (change == 4) Press(sim, sim.NowMs());  // opens: cars drive through
      if (change == 9) Press(sim, sim.NowMs());  // and closes again, or reverses
      sim.TakeLineChanges();
      const std::int64_t horizon = sim.NowMs() + kLookAhead;
      const std::int64_t predicted = sim.NextLineChangeTime(kLookAhead);
      BarrierSimulation stepped = sim;
      std::int64_t changedAt = horizon;
      while (stepped.NextEventTime() < horizon) {
        stepped.Advance(stepped.NextEventTime());
        if (stepped.TakeLineChanges() != 0) {
          changedAt = stepped.NowMs();
          break;
        }
      }
      ASSERT_EQ(predicted, changedAt);
      sim.Advance(predicted);
    }
  }
}

TEST(BarrierSimulation, NextLineChangeTimeSleepsThroughArrivalsThatChangeNoLine) {
  BarrierSimulation sim(CarsEvery(5000), 0);
  EXPECT_EQ(sim.NextLineChangeTime(kNever), 5000);  // the first car: the loop detector comes on
  sim.Advance(5000);
  EXPECT_EQ(sim.NextLineChangeTime(kNever), 5000) << "a change not yet taken is due now";
  EXPECT_NE(sim.TakeLineChanges(), 0u);
  // The closed barrier holds the queue; more cars join it or drive away: nothing changes.
  EXPECT_EQ(sim.NextLineChangeTime(600'000), 605'000);
  EXPECT_EQ(sim.NextEventTime(), 10'000);
}

}  // namespace
