#include "sim/simulated_barrier_factory.h"

// Placeholder until the simulation lands.
std::unique_ptr<SerialDevice> OpenSimulatedBarrier() { throw SerialError(serial_text::kMissingPort); }
