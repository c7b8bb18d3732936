// The simulated barrier behind the serial device interface: events, status, loopback, waiting.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "sim/simulated_barrier_device.h"
#include "sim/simulated_barrier_factory.h"
#include "sim_fake_clock.h"

namespace {

BarrierSimulationParams CarsEvery(std::int64_t intervalMs) {
  BarrierSimulationParams p;
  p.minCarIntervalMs = p.maxCarIntervalMs = intervalMs;
  return p;
}

constexpr std::int64_t kStart = 5'000'000;

TEST(SimulatedBarrierDevice, WaitForEventsReportsEachLineChangeWhenItHappens) {
  auto clock = std::make_shared<FakeSimulationClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(60000), clock);

  // Like a tty just opened: DTR and RTS on, so the powered sensor sees the beam intact, and
  // nothing is reported for that.
  EXPECT_TRUE(device.GetModemStatus().dsr);
  EXPECT_EQ(device.PollEvents(), unsigned(kEventNone));
  device.SetRts(false);
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventDsr));
  EXPECT_FALSE(device.GetModemStatus().dsr);
  device.SetRts(true);
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventDsr));
  EXPECT_TRUE(device.GetModemStatus().dsr);

  device.SetDtr(true);  // DTR was raised by the open: no press yet
  EXPECT_EQ(device.Snapshot().Phase(), BarrierPhase::Closed);
  device.SetDtr(false);
  device.SetDtr(true);
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventRlsd));  // the waits jump the fake clock
  EXPECT_EQ(clock->NowMs(), kStart + 3000);
  EXPECT_TRUE(device.GetModemStatus().rlsd);

  // The car arrives at the open barrier and drives straight into the beam.
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventDsr));
  EXPECT_EQ(clock->NowMs(), kStart + 60000);
  ModemStatus s = device.GetModemStatus();
  EXPECT_FALSE(s.dsr);
  EXPECT_FALSE(s.cts);
  EXPECT_FALSE(s.ring);

  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventDsr));
  EXPECT_EQ(clock->NowMs(), kStart + 61500);
  EXPECT_TRUE(device.GetModemStatus().dsr);
}

TEST(SimulatedBarrierDevice, StatusReadBeforeTheWaitDoesNotSwallowTheEvent) {
  auto clock = std::make_shared<FakeSimulationClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(60000), clock);
  device.SetDtr(false);
  device.SetDtr(true);
  clock->AdvanceBy(3000);
  EXPECT_TRUE(device.GetModemStatus().rlsd);
  EXPECT_EQ(device.PollEvents(), unsigned(kEventRlsd));
  EXPECT_EQ(device.PollEvents(), unsigned(kEventNone));
}

TEST(SimulatedBarrierDevice, BytesWrittenComeBackOnRx) {
  auto clock = std::make_shared<FakeSimulationClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(60000), clock);
  EXPECT_EQ(device.Read(10), "");

  device.Write("FE");
  device.Write(std::string("\x00\xff", 2));
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventRxChar));
  EXPECT_EQ(clock->NowMs(), kStart);  // no waiting for data already there
  EXPECT_EQ(device.Read(1), "F");
  EXPECT_EQ(device.PollEvents(), unsigned(kEventRxChar));  // still bytes waiting
  EXPECT_EQ(device.Read(100), std::string("E\x00\xff", 3));
  EXPECT_EQ(device.PollEvents(), unsigned(kEventNone));

  device.Write("abc");
  device.Purge();
  EXPECT_EQ(device.Read(100), "");

  device.Write(std::string(SimulatedBarrierDevice::kMaxPendingBytes + 10, 'x'));
  EXPECT_EQ(device.Read(100000).size(), SimulatedBarrierDevice::kMaxPendingBytes);
}

// These two wait for real: the next simulated event is hours away, so only the wake-up can end
// the wait.
TEST(SimulatedBarrierDevice, InterruptWaitEndsAWaitOnAnotherThread) {
  SimulatedBarrierDevice device(CarsEvery(10'000'000), std::make_shared<SteadySimulationClock>());
  auto waiting = std::async(std::launch::async, [&] { return device.WaitForEvents(); });
  device.InterruptWait();
  EXPECT_EQ(waiting.get(), unsigned(kEventNone));

  device.InterruptWait();  // an interrupt before the wait is kept for it
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventNone));
}

TEST(SimulatedBarrierDevice, LineChangeFromAnotherThreadEndsTheWait) {
  SimulatedBarrierDevice device(CarsEvery(10'000'000), std::make_shared<SteadySimulationClock>());
  auto waiting = std::async(std::launch::async, [&] { return device.WaitForEvents(); });
  device.SetRts(false);
  EXPECT_EQ(waiting.get(), unsigned(kEventDsr));

  waiting = std::async(std::launch::async, [&] { return device.WaitForEvents(); });
  device.Write("x");
  EXPECT_EQ(waiting.get(), unsigned(kEventRxChar));
}

TEST(SimulatedBarrierFactory, OnlyOneSimOpenAtATime) {
  auto first = OpenSimulatedBarrier();
  try {
    OpenSimulatedBarrier();
    FAIL() << "second open succeeded";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kBusyPort);
  }
  first.reset();
  auto again = OpenSimulatedBarrier();
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(again->GetModemStatus().dsr);  // RTS on since the open, no car yet
}

}  // namespace
