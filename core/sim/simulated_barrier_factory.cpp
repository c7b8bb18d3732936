#include "sim/simulated_barrier_factory.h"

#include <atomic>
#include <memory>
#include <random>

#include "sim/simulated_barrier_device.h"

namespace {

std::atomic<bool> simOpen{false};

// Holds the one "SIM" port for as long as the device lives; a second open finds it busy, as a
// second open of a real port would.
class SimClaim {
 public:
  SimClaim() {
    if (simOpen.exchange(true)) throw SerialError(serial_text::kBusyPort);
  }
  ~SimClaim() { simOpen = false; }
  SimClaim(const SimClaim&) = delete;
  SimClaim& operator=(const SimClaim&) = delete;
};

class ExclusiveSimulatedBarrier : private SimClaim, public SimulatedBarrierDevice {
 public:
  explicit ExclusiveSimulatedBarrier(const BarrierSimulationParams& params)
      : SimClaim(), SimulatedBarrierDevice(params, std::make_shared<SteadySimulationClock>()) {}
};

}  // namespace

// Each open draws a fresh seed, so the traffic differs from run to run like real traffic.
std::unique_ptr<SerialDevice> OpenSimulatedBarrier() {
  BarrierSimulationParams params;
  params.seed = std::random_device{}();
  return std::make_unique<ExclusiveSimulatedBarrier>(params);
}
