// Balloons reach the desktop at most once per gap; the latest text always shows in the end.
#include "emulator/paced_tray_icon.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

// One-shots wait until the test moves the clock past their time.
class PacedTrayFixture : public ::testing::Test {
 protected:
  // A one-shot the paced icon asked for: the fake clock time it is due at, and what it runs then.
  struct Due {
    std::uint32_t at;
    std::function<void()> fire;
  };

  // Fires every one-shot whose time has come, in queue order. TicksSince compares wrapping 32-bit
  // tick counts, so an entry due at 0x64 is reached from 0xFFFFFF00 once the count wraps.
  void AdvanceTo(std::uint32_t now) {
    clock.now = now;
    for (size_t i = 0; i < due.size();) {
      if (TicksSince(now, due[i].at) >= 0) {
        // The callback is moved out before the entry is erased, so it still exists while it runs.
        auto fire = std::move(due[i].fire);
        due.erase(due.begin() + static_cast<std::ptrdiff_t>(i));
        fire();
        // Erasing shifts the later entries and the callback may touch the queue, so the scan
        // starts again from the front.
        i = 0;
      } else {
        ++i;
      }
    }
  }

  FakeClock clock;
  FakeTray tray;
  std::vector<Due> due;
  std::vector<int> delays;
  // Declared after clock, tray, due and delays so that they exist before the icon is built with
  // them. The scheduler logs each delay it is asked for and queues the callback at now plus that
  // delay, wrapping like the tick count.
  PacedTrayIcon paced{tray, clock, [this](int delayMs, std::function<void()> fire) {
                        delays.push_back(delayMs);
                        due.push_back({clock.now + static_cast<std::uint32_t>(delayMs), std::move(fire)});
                      }};
};

TEST_F(PacedTrayFixture, AFloodReachesTheDesktopOncePerGapAndEndsOnTheLatestText) {
  // Ten balloons a millisecond for two seconds, as a flooding port would ask for them.
  std::string last;
  // The longest the queue ever got. A value of 1 means a flood keeps at most one one-shot armed.
  size_t mostWaiting = 0;
  for (std::uint32_t ms = 0; ms < 2000; ++ms) {
    AdvanceTo(ms);
    for (int i = 0; i < 10; ++i) {
      last = "data " + std::to_string(ms) + "." + std::to_string(i);
      paced.ShowBalloon(last, "title");
      mostWaiting = std::max(mostWaiting, due.size());
    }
  }
  // One gap past the flood's end, so the last waiting balloon is due.
  AdvanceTo(2000 + PacedTrayIcon::kMinBalloonGapMs);
  EXPECT_EQ(mostWaiting, 1u);
  ASSERT_EQ(tray.balloons.size(), 5u);  // at 0, 500, 1000, 1500 and the last one at 2000
  EXPECT_EQ(tray.balloons.front().first, "data 0.0");
  EXPECT_EQ(tray.balloons.back(), std::make_pair(last, std::string("title")));
  EXPECT_TRUE(due.empty());
}

struct SecondBalloonCase {
  const char* name;
  std::uint32_t firstAt;
  std::uint32_t secondAt;
  int expectedDelay;  // 0: shown at once
};

class SecondBalloon : public PacedTrayFixture, public ::testing::WithParamInterface<SecondBalloonCase> {};

// Example "within_the_gap": first at 1000, second at 1200, and the 500 ms gap ends at 1500, so the
// wait is 300. Across the wrap, 356 ms have passed, leaving 144.
TEST_P(SecondBalloon, ShowsAtOnceAfterTheGapOrWaitsForWhatIsLeftOfIt) {
  const SecondBalloonCase& c = GetParam();
  AdvanceTo(c.firstAt);
  paced.ShowBalloon("first", "t");
  AdvanceTo(c.secondAt);
  paced.ShowBalloon("second", "t");
  if (c.expectedDelay == 0) {
    EXPECT_TRUE(delays.empty());
    ASSERT_EQ(tray.balloons.size(), 2u);
  } else {
    ASSERT_EQ(delays, std::vector<int>{c.expectedDelay});
    EXPECT_EQ(tray.balloons.size(), 1u);
    // One tick early nothing shows. This proves the delay is exact, not just long enough.
    AdvanceTo(c.secondAt + static_cast<std::uint32_t>(c.expectedDelay) - 1);
    EXPECT_EQ(tray.balloons.size(), 1u);
    AdvanceTo(c.secondAt + static_cast<std::uint32_t>(c.expectedDelay));
    ASSERT_EQ(tray.balloons.size(), 2u);
  }
  EXPECT_EQ(tray.balloons.back().first, "second");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondBalloon,
    ::testing::Values(SecondBalloonCase{"after_a_quiet_spell", 1000, 1600, 0},
                      SecondBalloonCase{"exactly_one_gap_later", 1000, 1500, 0},
                      SecondBalloonCase{"within_the_gap", 1000, 1200, 300},
                      SecondBalloonCase{"at_the_same_tick", 1000, 1000, 500},
                      SecondBalloonCase{"across_the_tick_count_wrap", 0xFFFFFF00u, 0x00000064u, 144},
                      SecondBalloonCase{"after_half_the_tick_range", 0, 0x80000001u, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacedTrayFixture, AnEmptyTextTakesTheBalloonDownPacedLikeAnyOther) {
  paced.ShowBalloon("data", "t");
  AdvanceTo(100);
  // Only 100 ms after "data", so this waits like any text and shows at 500.
  paced.ShowBalloon("", "t");
  EXPECT_EQ(tray.balloons.size(), 1u);
  AdvanceTo(500);
  ASSERT_EQ(tray.balloons.size(), 2u);
  EXPECT_EQ(tray.balloons.back().first, "");
}

TEST_F(PacedTrayFixture, RemovingTheIconDropsTheWaitingBalloon) {
  paced.Add("tip");
  paced.ShowBalloon("shown", "t");
  AdvanceTo(100);
  paced.ShowBalloon("waiting", "t");
  paced.Remove();
  // The one-shot armed for "waiting" still runs when due, yet puts nothing on the desktop.
  AdvanceTo(1000);
  ASSERT_EQ(tray.balloons.size(), 1u);
  EXPECT_EQ(tray.balloons.front().first, "shown");
  EXPECT_EQ(tray.log, (std::vector<std::string>{"add tip", "remove"}));
  // The icon comes back: its next balloon shows at once, nothing is left armed.
  paced.Add("tip");
  paced.ShowBalloon("again", "t");
  EXPECT_EQ(tray.balloons.back().first, "again");
}

}  // namespace
