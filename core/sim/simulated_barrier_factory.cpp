#include "sim/simulated_barrier_factory.h"

#include <atomic>
#include <memory>
#include <random>

#include "sim/sim_port_name.h"
#include "sim/simulated_barrier_device.h"
#include "sim/simulated_cable.h"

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

// A connection through the simulated cable: cut when the cable is pulled.
class ExclusiveSimulatedBarrier : private SimClaim, public SimulatedBarrierDevice {
 public:
  explicit ExclusiveSimulatedBarrier(const BarrierSimulationParams& params)
      : SimClaim(), SimulatedBarrierDevice(params, std::make_shared<SteadySimulationClock>()) {
    SimulatedCable::Instance().Attach(this);
  }
  explicit ExclusiveSimulatedBarrier(BarrierSimulation kept)
      : SimClaim(), SimulatedBarrierDevice(std::move(kept), std::make_shared<SteadySimulationClock>()) {
    SimulatedCable::Instance().Attach(this);
  }
  ~ExclusiveSimulatedBarrier() override { SimulatedCable::Instance().Detach(this); }
};

}  // namespace

// Without a seed in the name each open draws a fresh one, so the traffic differs from run to run
// like real traffic; after the cable was pulled the open connects to the barrier that ran on
// meanwhile.
std::unique_ptr<SerialDevice> OpenSimulatedBarrier(const std::string& portName) {
  const std::optional<SimPortParams> named = ParseSimPortName(portName);
  if (!named) throw SerialError(serial_text::kMissingPort);
  SimulatedCable& cable = SimulatedCable::Instance();
  if (!cable.PluggedIn()) throw SerialError(serial_text::kMissingPort);
  if (std::optional<BarrierSimulation> kept = cable.TakeKeptBarrier())
    return std::make_unique<ExclusiveSimulatedBarrier>(std::move(*kept));
  BarrierSimulationParams params = named->params;
  params.seed = named->seed ? *named->seed : std::random_device{}();
  return std::make_unique<ExclusiveSimulatedBarrier>(params);
}
