/*
 * Tests EventHandOver, which passes closures from a worker thread to the thread that drains a
 * QueuePoster. The tests cover handing work over and draining it, discarding the hand-over so
 * closures already posted do nothing, and RunUntilThreadEnded running handed-over work itself
 * while a stop is pending.
 */
#include "serial/event_hand_over.h"

#include <gtest/gtest.h>

#include <thread>

#include "queue_poster.h"

TEST(EventHandOver, TheLayersThreadWaitsUntilTheUiThreadRanTheWork) {
  QueuePoster poster;
  const auto handOver = EventHandOver::Create(poster);
  int ran = 0;
  std::thread layer([&] {
    handOver->HandOver([&] { ++ran; });
    handOver->HandOver([&] { ++ran; });
    handOver->ThreadEnded();
  });
  // Runs posted closures on this thread until both increments are seen, failing if its time limit
  // passes first.
  ASSERT_TRUE(poster.RunUntil([&] { return ran == 2; }));
  layer.join();
  EXPECT_EQ(ran, 2);
}

TEST(EventHandOver, AClosureThatRunsAfterTheHandOverIsGoneDoesNothing) {
  QueuePoster poster;
  auto handOver = EventHandOver::Create(poster);
  int ran = 0;
  std::thread layer([&] { handOver->HandOver([&] { ++ran; }); });
  // Waits until the closure is queued, so Discard acts on work already posted.
  ASSERT_TRUE(poster.WaitForPost());
  handOver->Discard();  // the port is being destroyed: the waiting work is dropped
  layer.join();
  handOver.reset();
  // The one queued closure still runs, but with the hand-over gone it leaves ran at zero.
  EXPECT_EQ(poster.RunAll(), 1u);
  EXPECT_EQ(ran, 0);
}

TEST(EventHandOver, WaitingForTheThreadRunsWorkHandedOverMeanwhile) {
  QueuePoster poster;
  const auto handOver = EventHandOver::Create(poster);
  std::vector<int> ran;
  std::thread layer([&] {
    while (!handOver->StopRequested()) std::this_thread::yield();
    handOver->HandOver([&] { ran.push_back(1); });  // collected before it saw the stop
    handOver->ThreadEnded();
  });
  handOver->RequestStop();
  handOver->RunUntilThreadEnded();  // without the UI thread's queue
  layer.join();
  EXPECT_EQ(ran, std::vector<int>{1});
  poster.RunAll();
  // Draining the queue afterwards does not run the work a second time.
  EXPECT_EQ(ran, std::vector<int>{1});
}
