#include <algorithm>

#include "emulator_fixture.h"

namespace {

// Drives the 100 ms check timer on a fake clock.
class AutoCycle : public EmulatorFixture {
 protected:
  void StartWith(std::int32_t period, std::int32_t interval, std::uint32_t startTick = 0) {
    clock_.now = startTick;
    Start({"Check Period In Seconds=" + std::to_string(period), "Check Interval In Seconds=" + std::to_string(interval)});
  }
  // Advances in 100 ms ticks, recording every DTR line change with its time since `origin`.
  void RunFor(std::uint32_t ms) {
    for (std::uint32_t t = 0; t < ms; t += 100) {
      clock_.now += 100;
      const bool before = view_.ColourOf(Indicator::Dtr) == kOutputOnColour;
      checkTimer_.Fire();
      poster_.RunAll();  // what the tick left for the event loop, such as its error box
      const bool after = view_.ColourOf(Indicator::Dtr) == kOutputOnColour;
      if (before != after) edges.push_back({static_cast<std::uint32_t>(clock_.now - origin), after});
    }
  }
  void Press() {
    origin = clock_.now;
    emulator_->ToggleRemote();
  }
  struct Edge {
    std::uint32_t at;
    bool on;
    bool operator==(const Edge& o) const { return at == o.at && on == o.on; }
  };
  std::vector<Edge> edges;
  std::uint32_t origin = 0;
};

TEST_F(AutoCycle, DefaultTimelineOpensReleasesClosesReleasesThenRests) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(20000);
  // Release after more than 1 s; the closing press more than 5 s after it; its release after 1 s.
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].at, 1100u);
  EXPECT_FALSE(edges[0].on);
  EXPECT_EQ(edges[1].at, 6200u);
  EXPECT_TRUE(edges[1].on);
  EXPECT_EQ(edges[2].at, 7300u);
  EXPECT_FALSE(edges[2].on);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);
  EXPECT_EQ(view_.pictures[PictureControl::Barrier], "pic/Nice Signo 6_close.bmp");
  EXPECT_FALSE(port_->dtr);
  EXPECT_FALSE(S().Cycle.Requested());  // released with the button: the next click presses
}

TEST_F(AutoCycle, InterruptedBeamHoldsTheClosingPressUntilItClears) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(false);
  Press();
  RunFor(10000);
  ASSERT_EQ(edges.size(), 1u);  // only the release
  port_->handlers.dsrChanged(true);
  RunFor(100);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[1].at, 10100u);
  EXPECT_TRUE(edges[1].on);
}

TEST_F(AutoCycle, BeamIsOnlyClearAfterAReportedChange) {
  StartWith(5, 1);  // the port opened with DSR on, but no change was reported
  Press();
  RunFor(30000);
  EXPECT_EQ(edges.size(), 1u);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 1);
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::WaitingToClose);
}

TEST_F(AutoCycle, ZeroIntervalReleasesAtTheFirstTickThatAdvanced) {
  StartWith(5, 0);
  port_->handlers.dsrChanged(true);
  Press();
  checkTimer_.Fire();  // same tick count: nothing yet
  EXPECT_TRUE(S().Cycle.RemoteHeld());
  RunFor(100);
  EXPECT_FALSE(S().Cycle.RemoteHeld());
}

TEST_F(AutoCycle, NegativePeriodClosesInTheSameTickAsTheRelease) {
  StartWith(-1, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(1100);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 1);
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::ClosingPress);
  EXPECT_TRUE(S().Cycle.RemoteHeld());
  EXPECT_TRUE(port_->dtr);
}

TEST_F(AutoCycle, ClosedPortStillReleasesButNeverCloses) {
  clock_.now = 0;
  WriteSettings({"PORT=COM99"});
  Make().Start();
  Press();
  RunFor(20000);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 1);
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::WaitingToClose);
  EXPECT_FALSE(S().Cycle.RemoteHeld());
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOffColour);
  EXPECT_EQ(view_.pictures[PictureControl::RemoteControl], "pic/pult_off.bmp");
}

TEST_F(AutoCycle, CycleAcrossTheWrapOfTheTickCountKeepsItsTiming) {
  StartWith(5, 1, 0xFFFFFFFFu - 3000u);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(20000);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].at, 1100u);
  EXPECT_EQ(edges[1].at, 6200u);
  EXPECT_EQ(edges[2].at, 7300u);
}

struct DtrOffCase {
  const char* name;
  std::uint32_t switchOffAt;  // ms after the opening press
  std::size_t edgesAfter;     // DTR edges seen in 20 s, the operator's own release included
  std::int32_t cycleCount;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const DtrOffCase& c, std::ostream* os) { *os << c.name; }

class DtrOffDuringCycle : public AutoCycle, public ::testing::WithParamInterface<DtrOffCase> {};

TEST_P(DtrOffDuringCycle, OperatorReleaseActsOnTheSameFields) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(GetParam().switchOffAt);
  const bool wasOn = view_.ColourOf(Indicator::Dtr) == kOutputOnColour;
  emulator_->ToggleRemote();
  if (wasOn) edges.push_back({GetParam().switchOffAt, false});
  RunFor(20000);
  EXPECT_EQ(edges.size(), GetParam().edgesAfter);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), GetParam().cycleCount);
  EXPECT_FALSE(S().Cycle.Requested());
}

INSTANTIATE_TEST_SUITE_P(
    States, DtrOffDuringCycle,
    ::testing::Values(DtrOffCase{"opening_press_ends_cycle", 500, 1, 0},
                      DtrOffCase{"closing_press_ends_early", 6500, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The operator's DTR state is the operator's request for a cycle: on from the opening click
// through the cycle, off at its last automatic release, so the first click after a cycle presses.
TEST_F(AutoCycle, AfterACycleTheNextClickPressesAndStartsANewCycle) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(10000);
  ASSERT_EQ(S().Cycle.AutomaticReleases(), 2);
  EXPECT_FALSE(S().Cycle.Requested());
  port_->log.clear();
  emulator_->ToggleRemote();
  EXPECT_EQ(port_->log, std::vector<std::string>{"dtr on"});
  EXPECT_TRUE(S().Cycle.Requested());
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 0);
  EXPECT_TRUE(S().Cycle.RemoteHeld());
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOutputOnColour);
  RunFor(10000);
  emulator_->Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("DTR=0\r\n"), std::string::npos);
}

// One operator click at each point of a cycle (default timings, beam clear): what reaches the
// line, the request, the barrier's picture right after, and the cycle's DTR edges in all.
struct ClickCase {
  const char* name;
  std::vector<std::uint32_t> clicksAt;  // ms after the opening press
  std::vector<std::string> sentByTheLastClick;
  bool requested;
  const char* barrierAfter;
  CyclePhase phaseAfter;
  int presses;  // DTR switched on in 20 s, the opening press included
  const char* barrierAtTheEnd;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickDuringCycle : public AutoCycle, public ::testing::WithParamInterface<ClickCase> {};

constexpr const char* kOpen = "pic/Nice Signo 6_open.bmp";
constexpr const char* kClosed = "pic/Nice Signo 6_close.bmp";

TEST_P(ClickDuringCycle, DoesWhatTheBarrierDoes) {
  const ClickCase& c = GetParam();
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  port_->log.clear();
  Press();
  std::uint32_t at = 0;
  std::size_t before = 0;
  for (std::uint32_t clickAt : c.clicksAt) {
    RunFor(clickAt - at);
    at = clickAt;
    before = port_->log.size();
    emulator_->ToggleRemote();
  }
  EXPECT_EQ(std::vector<std::string>(port_->log.begin() + static_cast<std::ptrdiff_t>(before), port_->log.end()),
            c.sentByTheLastClick);
  EXPECT_EQ(S().Cycle.Requested(), c.requested);
  EXPECT_EQ(view_.pictures[PictureControl::Barrier], c.barrierAfter);
  EXPECT_EQ(S().Cycle.Phase(), c.phaseAfter);
  RunFor(20000 - at);
  EXPECT_EQ(std::count(port_->log.begin(), port_->log.end(), "dtr on"), c.presses);
  EXPECT_EQ(view_.pictures[PictureControl::Barrier], c.barrierAtTheEnd);
  EXPECT_EQ(port_->dtr, false);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ClickDuringCycle,
    ::testing::Values(
        // A release ends the cycle; the barrier the press opened stays open.
        ClickCase{"opening_press", {500}, {"dtr off"}, false, kOpen, CyclePhase::Idle, 1, kOpen},
        // The barrier stands open: nothing is sent, the closing press still follows and closes it.
        ClickCase{"waiting_to_close", {3000}, {}, false, kOpen, CyclePhase::WaitingToClose, 2, kClosed},
        // A second click asks for a new cycle: it presses, which turns the open barrier over.
        ClickCase{"waiting_to_close_twice", {3000, 3500}, {"dtr on"}, true, kClosed, CyclePhase::OpeningPress, 3,
                  kOpen},
        ClickCase{"closing_press", {6500}, {"dtr off"}, false, kClosed, CyclePhase::Idle, 2, kClosed},
        ClickCase{"done", {8000}, {"dtr on"}, true, kOpen, CyclePhase::OpeningPress, 4, kClosed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoCycle, AClickWhileWaitingToCloseSendsNothingAndTheClosingPressFollows) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(3000);  // released at 1.1 s, waiting to close
  ASSERT_EQ(view_.ColourOf(Indicator::Dtr), kOffColour);
  port_->log.clear();
  emulator_->ToggleRemote();
  EXPECT_TRUE(port_->log.empty());
  EXPECT_EQ(view_.ColourOf(Indicator::Dtr), kOffColour);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 1);
  RunFor(17000);
  EXPECT_EQ(edges, (std::vector<Edge>{{1100u, false}, {6200u, true}, {7300u, false}}));
  EXPECT_EQ(S().Cycle.Phase(), CyclePhase::Done);
  EXPECT_EQ(view_.pictures[PictureControl::Barrier], kClosed);
}

TEST_F(AutoCycle, DuringTheClosingPressTheOperatorsStateIsPressed) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(6500);
  ASSERT_EQ(view_.ColourOf(Indicator::Dtr), kOutputOnColour);
  EXPECT_TRUE(S().Cycle.Requested());
}

// A picture that cannot be loaded costs that picture, never the barrier: each step of the cycle
// is made before its pictures load.
class MissingPictureDuringCycle : public AutoCycle, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingPictureDuringCycle, TheCycleStillReleasesClosesAndReleases) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  view_.missing.insert(GetParam());
  const std::size_t before = port_->log.size();
  RunFor(20000);
  EXPECT_EQ(std::vector<std::string>(port_->log.begin() + static_cast<std::ptrdiff_t>(before), port_->log.end()),
            (std::vector<std::string>{"dtr off", "dtr on", "dtr off"}));
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);
  EXPECT_FALSE(S().Cycle.RemoteHeld());
  EXPECT_FALSE(port_->dtr);
  ASSERT_FALSE(prompts_.errors.empty());
  EXPECT_NE(prompts_.errors[0].find(GetParam()), std::string::npos) << prompts_.errors[0];
}

INSTANTIATE_TEST_SUITE_P(Pictures, MissingPictureDuringCycle,
                         ::testing::Values("pic/optron2_off.bmp", "pic/pult_off.bmp", "pic/optron2_on.bmp",
                                           "pic/pult_on.bmp", "pic/Nice Signo 6_close.bmp"));

TEST_F(AutoCycle, DtrFailingAtEveryTickOpensOneBoxAtATime) {
  StartWith(5, 1);
  Press();
  port_->failSetLines = true;
  int nested = 0;
  // While the box is open, ticks keep coming; none of them may open a second box.
  prompts_.duringErrorBox = [&] {
    for (int i = 0; i < 5; ++i) {
      clock_.now += 100;
      checkTimer_.Fire();
      ++nested;
    }
  };
  RunFor(5000);
  EXPECT_EQ(nested, 5);
  EXPECT_EQ(prompts_.errors, (std::vector<std::string>{"Ошибка функции EscapeCommFunction."}));
  EXPECT_TRUE(S().Cycle.RemoteHeld());
}

// The check timer runs only while the cycle has something to time, so an idle emulator sleeps.
TEST_F(AutoCycle, TimerRestsBetweenCyclesAndEachCycleKeepsItsTimeline) {
  StartWith(5, 1, 0xFFFFFFFFu - 33000u);  // the second cycle runs across the wrap
  port_->handlers.dsrChanged(true);
  checkTimer_.Fire();  // the start-up tick finds nothing to time
  EXPECT_FALSE(checkTimer_.running);
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    clock_.now += 12345;  // a rest of any length: the press starts the ticks anew
    edges.clear();
    Press();
    ASSERT_TRUE(checkTimer_.running);
    EXPECT_EQ(checkTimer_.interval, 100);
    RunFor(7200);
    EXPECT_TRUE(checkTimer_.running);
    RunFor(100);  // the tick of the last release finds nothing left and stops the timer
    EXPECT_FALSE(checkTimer_.running);
    EXPECT_EQ(edges, (std::vector<Edge>{{1100u, false}, {6200u, true}, {7300u, false}}));
    EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);
  }
}

struct TimerRestCase {
  const char* name;
  bool beamClear;
  std::uint32_t releaseAt;  // operator's DTR off, ms after the opening press; 0: none
  bool runsAfter20s;
};
void PrintTo(const TimerRestCase& c, std::ostream* os) { *os << c.name; }

class TimerRest : public AutoCycle, public ::testing::WithParamInterface<TimerRestCase> {};

TEST_P(TimerRest, TimerRunsExactlyWhileAReleaseOrClosingPressIsDue) {
  const TimerRestCase& c = GetParam();
  StartWith(5, 1);
  port_->handlers.dsrChanged(c.beamClear);
  Press();
  if (c.releaseAt) {
    RunFor(c.releaseAt);
    emulator_->ToggleRemote();
  }
  RunFor(20000);
  EXPECT_EQ(checkTimer_.running, c.runsAfter20s);
  // Whenever it rests, ticks it would have made change nothing.
  if (!checkTimer_.running) {
    const std::int32_t cycles = S().Cycle.AutomaticReleases();
    const std::vector<std::string> shown = view_.log;
    for (int i = 0; i < 200; ++i) {
      clock_.now += 100;
      checkTimer_.onTick();
    }
    EXPECT_EQ(S().Cycle.AutomaticReleases(), cycles);
    EXPECT_EQ(view_.log, shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, TimerRest,
    ::testing::Values(TimerRestCase{"done_rests", true, 0, false},
                      TimerRestCase{"beam_cut_keeps_waiting_to_close", false, 0, true},
                      TimerRestCase{"released_while_opening_rests", true, 500, false},
                      TimerRestCase{"released_while_closing_rests", true, 6500, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoCycle, PressWhoseOutputFailsStillGetsTheTimerForWhatItLeftToTime) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  RunFor(7300);  // a whole cycle: the timer rests
  ASSERT_FALSE(checkTimer_.running);
  view_.missing.insert("pic/Nice Signo 6_open.bmp");
  EXPECT_THROW(emulator_->ToggleRemote(), FileError);  // pressed, but the picture is missing
  EXPECT_TRUE(S().Cycle.RemoteHeld());
  EXPECT_TRUE(checkTimer_.running);
}

TEST_F(AutoCycle, TheCycleGoesOnWhileItsOwnErrorBoxIsOpen) {
  StartWith(5, 1);
  port_->handlers.dsrChanged(true);
  Press();
  view_.missing.insert("pic/pult_off.bmp");  // the release fails to show: a box opens
  int boxes = 0;
  prompts_.duringErrorBox = [&] {
    if (boxes++ > 0) return;
    // The operator leaves the box open for 10 s: the timer keeps ticking meanwhile.
    for (int i = 0; i < 100; ++i) {
      clock_.now += 100;
      checkTimer_.Fire();
    }
    EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);  // closed and released while the box was open
  };
  RunFor(3000);
  EXPECT_GE(boxes, 1);
  EXPECT_EQ(S().Cycle.AutomaticReleases(), 2);
}

TEST_F(AutoCycle, AFailureFirstSeenWhileAnotherBoxIsOpenIsShownAfterIt) {
  StartWith(5, 1);
  Press();
  RunFor(500);
  port_->failSetLines = true;  // from now on the release fails at every tick
  prompts_.duringErrorBox = [&] {
    prompts_.duringErrorBox = nullptr;
    for (int i = 0; i < 20; ++i) {  // ticks and what they post run while the operator's box is open
      clock_.now += 100;
      checkTimer_.Fire();
      poster_.RunAll();
    }
  };
  // The operator's own action fails first and its box stays open for 2 s.
  emulator_->RunUiHandler([] { throw EmulatorError("operator's failure"); });
  RunFor(500);
  EXPECT_EQ(prompts_.errors, (std::vector<std::string>{"operator's failure.", "Ошибка функции EscapeCommFunction."}));
}

}  // namespace
