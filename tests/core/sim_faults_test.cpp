// The simulated barrier's faults and the port name that asks for them: what each fault does to
// the lines, that a seed gives the same story every time, and how a malformed name fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ports/open_failure_details.h"
#include "ports/open_serial_device.h"
#include "serial/port_names.h"
#include "sim/barrier_simulation.h"
#include "sim/sim_port_name.h"

namespace {

// Pushed far past every time these tests reach, so a car interval set to it keeps cars out of the
// stories below.
constexpr std::int64_t kNever = 1'000'000'000;

// Baseline for the fault cases: cars out of reach and linesOnAtStart set, so each case differs
// from it only in its fault field.
BarrierSimulationParams NoCars() {
  BarrierSimulationParams p;
  p.minCarIntervalMs = p.maxCarIntervalMs = kNever;
  p.linesOnAtStart = true;
  return p;
}

// The sim is advanced to atMs first, so the edge lands at that time; DTR goes low then high
// because a press is a rising edge of DTR.
void Press(BarrierSimulation& sim, std::int64_t atMs) {
  sim.Advance(atMs);
  sim.SetDtr(false);
  sim.SetDtr(true);
}

TEST(SimFaults, EachFaultAsTheLinesShowIt) {
  struct Case {
    const char* name;
    BarrierSimulationParams params;
    std::string story;  // DCD every 500 ms: opening press at 0, closing press at 5000
  };
  // Builds a fresh NoCars copy and applies one edit to it, so each case below names only the field
  // it changes.
  auto with = [](auto change) {
    BarrierSimulationParams p = NoCars();
    change(p);
    return p;
  };
  // Each story is ten samples after the opening press, ten after the closing press, then a blank.
  // In "none", DCD reads on from the sample at 3000 ms through 5000 ms, and off from 5500 ms once
  // the closing press is made.
  const std::vector<Case> cases = {
      {"none", NoCars(), "00000111110000000000 "},
      // Every press missed: the barrier never moves.
      {"miss=1", with([](auto& p) { p.missChance = 1; }), "00000000000000000000 "},
      // Every opening stalls before the limit, and the closing press brings it back.
      {"stall=1", with([](auto& p) { p.stallChance = 1; }), "00000000000000000000 "},
      // From the second press the limit reads on even while the boom is closed.
      {"limitstuck=2", with([](auto& p) { p.limitStuckFromPress = 2; }), "00000111111111111111 "},
      {"limitstuck=0", with([](auto& p) { p.limitStuckFromPress = 0; }), "11111111111111111111 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BarrierSimulation sim(c.params, 0);
    std::string story;
    std::int64_t t = 0;
    Press(sim, 0);
    // t is bumped before Advance, and the comma operator reads DCD only after advancing, so each
    // character is the state at the new t.
    for (int i = 0; i < 10; ++i) story += (sim.Advance(t += 500), sim.Status().dcd) ? '1' : '0';
    Press(sim, t);
    for (int i = 0; i < 10; ++i) story += (sim.Advance(t += 500), sim.Status().dcd) ? '1' : '0';
    story += ' ';
    EXPECT_EQ(story, c.story);
  }
}

TEST(SimFaults, AStalledOpeningStopsBetweenTheEndsAndTheNextPressCloses) {
  BarrierSimulationParams p = NoCars();
  p.stallChance = 1;
  BarrierSimulation sim(p, 0);
  Press(sim, 0);
  // By 3000 ms the stalled opening has stopped short of the end, with its limit line off; the next
  // press starts a close from there.
  sim.Advance(3000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Stalled);
  EXPECT_GT(sim.PositionMs(), 0);
  EXPECT_LT(sim.PositionMs(), 3000);
  EXPECT_FALSE(sim.Status().dcd);
  EXPECT_EQ(sim.Stalls(), 1);
  Press(sim, 3000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closing);
  sim.Advance(6000);
  EXPECT_EQ(sim.Phase(), BarrierPhase::Closed);
}

TEST(SimFaults, BeamStuckBrokenFromTheGivenPress) {
  BarrierSimulationParams p = NoCars();
  p.beamStuckFromPress = 2;
  BarrierSimulation sim(p, 0);
  // The beam reads intact before any press and after the first; only from the second press does it
  // stay broken.
  EXPECT_TRUE(sim.Status().dsr);
  Press(sim, 0);
  sim.Advance(4000);
  EXPECT_TRUE(sim.Status().dsr);
  // Clears the change bits gathered so far, so the mask taken after the second press shows only
  // what that press changed.
  sim.TakeLineChanges();
  Press(sim, 5000);
  EXPECT_FALSE(sim.Status().dsr) << "stuck broken from the second press";
  EXPECT_EQ(sim.TakeLineChanges() & kEventDsr, unsigned(kEventDsr)) << "reported as a change";
  sim.Advance(100000);
  EXPECT_FALSE(sim.Status().dsr);
}

// The same seed gives the same misses, stalls and cars, and another seed other ones.
TEST(SimFaults, ASeedGivesTheSameStory) {
  // Default params, so cars come too; each of 200 cycles presses at c*20000, advances 9000 ms,
  // presses to close at +10000 and advances again.
  BarrierSimulationParams p;
  p.seed = 7;
  p.missChance = 0.2;
  p.stallChance = 0.2;
  auto run = [](BarrierSimulationParams params) {
    BarrierSimulation sim(params, 0);
    std::vector<int> out;
    for (int c = 0; c < 200; ++c) {
      Press(sim, c * 20000);
      sim.Advance(c * 20000 + 9000);
      Press(sim, c * 20000 + 10000);
      sim.Advance(c * 20000 + 19000);
    }
    return std::vector<int>{sim.MissedPresses(), sim.Stalls(), sim.CarsArrived(), sim.Presses()};
  };
  const std::vector<int> first = run(p);
  EXPECT_EQ(first, run(p));
  // 400 presses at a miss chance of 0.2 give about 80 misses; the bounds 40 and 120 leave room for
  // the draw.
  EXPECT_GT(first[0], 40);
  EXPECT_LT(first[0], 120);
  EXPECT_GT(first[1], 5);
  BarrierSimulationParams plain;
  plain.seed = 7;
  // The same seed without fault chances gives no misses and no stalls.
  EXPECT_EQ(run(plain)[0], 0);
  EXPECT_EQ(run(plain)[1], 0);
  p.seed = 8;
  // Seed 8 must change at least one of the four counts.
  EXPECT_NE(run(p), first);
}

TEST(SimPortName, ParametersAndTheirErrors) {
  struct Case {
    const char* name;
    bool ok;
    const char* error;  // part of the text
  };
  // Each failing case names a fragment its error text must contain; prefix and keys match in any
  // letter case.
  const std::vector<Case> cases = {
      {"SIM", true, ""},
      {"sim", true, ""},
      {"SIM:travel=4000,miss=0.02,stall=0.01,seed=7", true, ""},
      {"Sim:LimitStuck=3,BEAMSTUCK=0", true, ""},
      {"SIM:", false, "нет параметров"},
      {"SIM:travel", false, "не в виде имя=значение"},
      {"SIM:travel=4000,", false, "не в виде имя=значение"},
      {"SIM:travel=0", false, "от 1 до 600000"},
      {"SIM:travel=-5", false, "от 1 до 600000"},
      {"SIM:travel=4 000", false, "от 1 до 600000"},
      {"SIM:miss=1.5", false, "от 0 до 1"},
      {"SIM:miss=1e-3", false, "от 0 до 1"},
      {"SIM:miss=.", false, "от 0 до 1"},
      {"SIM:seed=4294967296", false, "4294967295"},
      {"SIM:speed=3", false, "Неизвестный параметр \"speed\""},
      {"SIM:seed=1,seed=2", false, "дважды"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every name here, well-formed or not, counts as a simulated port name, so a malformed one
    // reaches this parser and gets its reason.
    EXPECT_TRUE(IsSimulatedPortName(c.name));
    std::string error;
    const auto parsed = ParseSimPortName(c.name, &error);
    EXPECT_EQ(parsed.has_value(), c.ok);
    if (!c.ok) EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  const auto p = ParseSimPortName("SIM:travel=4000,miss=0.02,stall=0.01,seed=7,limitstuck=9,beamstuck=11");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->params.travelMs, 4000);
  EXPECT_DOUBLE_EQ(p->params.missChance, 0.02);
  EXPECT_DOUBLE_EQ(p->params.stallChance, 0.01);
  // The seed is kept both on the result and in the params.
  EXPECT_EQ(p->seed, 7u);
  EXPECT_EQ(p->params.seed, 7u);
  EXPECT_EQ(p->params.limitStuckFromPress, 9);
  EXPECT_EQ(p->params.beamStuckFromPress, 11);
  // Without seed= the result holds no seed.
  EXPECT_FALSE(ParseSimPortName("SIM")->seed) << "a fresh seed at each open";
  // Only "SIM" alone or followed by a colon counts as a simulated port name.
  EXPECT_FALSE(IsSimulatedPortName("SIM1"));
  EXPECT_FALSE(IsSimulatedPortName("SIMX:a=1"));
}

// A malformed name fails to open as a missing port, and the details say what is wrong.
TEST(SimPortName, AMalformedNameIsAPortThatFailsToOpenWithTheReason) {
  // A malformed name is thrown as SerialError with the missing-port text, while OpenFailureDetails
  // gives the parser's reason.
  try {
    OpenSerialDevice("SIM:speed=3", LineSettings{});
    FAIL() << "opened";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kMissingPort);
  }
  const std::string details = OpenFailureDetails("SIM:speed=3", SystemCause{});
  EXPECT_NE(details.find("имитация шлагбаума"), std::string::npos) << details;
  EXPECT_NE(details.find("Неизвестный параметр \"speed\""), std::string::npos) << details;
  // A well-formed name gets no complaint about the name in its details.
  EXPECT_EQ(OpenFailureDetails("SIM", SystemCause{}).find("В имени"), std::string::npos);
  // A well-formed one opens, with its parameters.
  auto device = OpenSerialDevice("SIM:travel=500,seed=3", LineSettings{});
  // A name with parameters opens a device.
  EXPECT_NE(device, nullptr);
}

}  // namespace
