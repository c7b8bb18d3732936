// The simulated barrier behind the serial device interface: events, status, loopback, waiting.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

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
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventDcd));  // the waits jump the fake clock
  EXPECT_EQ(clock->NowMs(), kStart + 3000);
  EXPECT_TRUE(device.GetModemStatus().dcd);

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
  EXPECT_TRUE(device.GetModemStatus().dcd);
  EXPECT_EQ(device.PollEvents(), unsigned(kEventDcd));
  EXPECT_EQ(device.PollEvents(), unsigned(kEventNone));
}

TEST(SimulatedBarrierDevice, BytesWrittenComeBackOnRx) {
  auto clock = std::make_shared<FakeSimulationClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(60000), clock);
  EXPECT_EQ(device.Read(10), "");

  device.Write("FE");
  device.Write(std::string("\x00\xff", 2));
  const std::int64_t written = clock->NowMs();
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventRxChar));
  EXPECT_EQ(clock->NowMs(), written);  // no waiting for data already there
  EXPECT_EQ(device.Read(1), "F");
  EXPECT_EQ(device.PollEvents(), unsigned(kEventRxChar));  // still bytes waiting
  EXPECT_EQ(device.Read(100), std::string("E\x00\xff", 3));
  EXPECT_EQ(device.PollEvents(), unsigned(kEventNone));

  device.Write("abc");
  device.Purge();
  EXPECT_EQ(device.Read(100), "");

}

// A fake clock that, at each wait, lets the test look at the device (the device's lock is
// released as in any wait) before it jumps to the deadline.
class SteppingClock : public FakeSimulationClock {
 public:
  using FakeSimulationClock::FakeSimulationClock;
  std::function<void()> atEachWait;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t deadlineMs) override {
    if (atEachWait) {
      lock.unlock();
      atEachWait();
      lock.lock();
    }
    FakeSimulationClock::WaitUntil(lock, wake, deadlineMs);
  }
};

// 9600 baud, 10 bits a byte: byte n (from 1) has left the wire ceil(n * 10000 / 9600) ms after
// the write began.
std::int64_t LeftAfter(std::int64_t n) { return (n * 10000 + 9599) / 9600; }

TEST(SimulatedBarrierDevice, WriteTakesAsLongAsTheLineNeedsFor960BytesASecond) {
  auto clock = std::make_shared<FakeSimulationClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(10'000'000), clock);
  device.Write(std::string(960, 'a'));
  EXPECT_EQ(clock->NowMs(), kStart + 1000);
  device.Write("b");
  EXPECT_EQ(clock->NowMs(), kStart + 1000 + LeftAfter(1));  // 1.04 ms: the wire was idle
  EXPECT_EQ(device.Read(10000), std::string(960, 'a') + "b");
}

TEST(SimulatedBarrierDevice, ReceiveSideSeesEachByteWhenItLeavesTheWire) {
  auto clock = std::make_shared<SteppingClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(10'000'000), clock);
  std::string received;
  std::vector<std::pair<std::int64_t, std::size_t>> seen;  // (time, bytes received by then)
  clock->atEachWait = [&] {
    received += device.Read(1000);
    seen.emplace_back(clock->NowMs() - kStart, received.size());
  };
  std::string sent;
  for (int i = 0; i < 100; ++i) sent += char('0' + i % 10);
  device.Write(sent);
  EXPECT_EQ(clock->NowMs(), kStart + LeftAfter(100));
  ASSERT_FALSE(seen.empty());
  for (const auto& [ms, count] : seen) {
    EXPECT_EQ(count, std::size_t(ms * 9600 / 10000)) << "at " << ms << " ms";
  }
  EXPECT_EQ(received + device.Read(1000), sent);
}

TEST(SimulatedBarrierDevice, SecondWriteQueuesBehindBytesStillOnTheWire) {
  auto clock = std::make_shared<SteppingClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(10'000'000), clock);
  bool secondStarted = false;
  std::int64_t secondDoneAt = 0;
  clock->atEachWait = [&] {  // another writer comes in while the first write's bytes are going out
    if (secondStarted || clock->NowMs() < kStart + 50) return;
    secondStarted = true;
    device.Write("BB");
    secondDoneAt = clock->NowMs();
  };
  device.Write(std::string(100, 'a'));
  EXPECT_EQ(secondDoneAt, kStart + LeftAfter(102));
  EXPECT_EQ(device.Read(1000), std::string(100, 'a') + "BB");
}

TEST(SimulatedBarrierDevice, ReceivedBytesStayWithinTheReceiverBound) {
  auto clock = std::make_shared<FakeSimulationClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(10'000'000), clock);
  device.Write(std::string(SimulatedBarrierDevice::kMaxPendingBytes + 10, 'x'));
  device.Write("y");
  EXPECT_EQ(device.Read(100000), std::string(SimulatedBarrierDevice::kMaxPendingBytes, 'x'));
}

TEST(SimulatedBarrierDevice, CablePulledDuringAWriteEndsItWithTheWriteError) {
  auto clock = std::make_shared<SteppingClock>(kStart);
  SimulatedBarrierDevice device(CarsEvery(10'000'000), clock);
  clock->atEachWait = [&] {
    if (clock->NowMs() >= kStart + 1000) device.CutCable();
  };
  try {
    device.Write(std::string(5000, 'x'));
    FAIL() << "write went on after the cable was pulled";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kWrite);
  }
  EXPECT_LT(clock->NowMs(), kStart + 1010);  // not the 5.2 s the whole write would take
  EXPECT_EQ(device.WaitForEvents(), unsigned(kEventError));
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
