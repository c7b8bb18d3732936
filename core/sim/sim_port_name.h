#pragma once
// The simulated barrier's port name with its parameters: "SIM" alone, or "SIM:" followed by
// name=value pairs separated by commas, for example "SIM:travel=4000,miss=0.02,stall=0.01,seed=7".
//
//   travel=MS        closed to fully open, in milliseconds (1 to 600000; default 3000)
//   miss=P           the chance (0 to 1) that the drive misses a press
//   stall=P          the chance (0 to 1) that an opening stops before the open limit
//   limitstuck=N     the open limit reads on from the N-th press on (0: from the start)
//   beamstuck=N      the beam reads broken from the N-th press on (0: from the start)
//   seed=N           the cars and faults of every open follow this seed (0 to 4294967295);
//                    without it each open draws a fresh one
//
// Names and "SIM" in any letter case; no blanks. Each parameter at most once.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/barrier_simulation.h"

struct SimPortParams {
  BarrierSimulationParams params;
  std::optional<std::uint32_t> seed;  // none: a fresh seed at each open
};

// The parameters of a simulated barrier's port name (IsSimulatedPortName is true for it). On a
// malformed name returns none and, when `error` is given, says what is wrong in the operator's
// words (English, as the port's details are).
std::optional<SimPortParams> ParseSimPortName(const std::string& portName, std::string* error = nullptr);
