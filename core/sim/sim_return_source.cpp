/*
 * Recognises simulated port names and reports a lost simulated device as possibly back whenever
 * the shared simulated cable is plugged in. WatchForReturn registers a plug listener that calls
 * mayBeBack with the saved open name. The returned watch unregisters that listener when destroyed.
 */
#include "sim/sim_return_source.h"

#include "serial/port_names.h"
#include "sim/simulated_cable.h"

namespace {

bool EqualsSim(const std::string& name) {
  // OR-ing 0x20 lowercases ASCII letters, so "SIM", "Sim" and "sim" all match.
  return name.size() == 3 && (name[0] | 0x20) == 's' && (name[1] | 0x20) == 'i' && (name[2] | 0x20) == 'm';
}

class CableWatch final : public DeviceReturnWatch {
 public:
  explicit CableWatch(int listener) : listener_(listener) {}
  ~CableWatch() override { SimulatedCable::Instance().RemovePlugListener(listener_); }

 private:
  int listener_;
};

}  // namespace

std::optional<DeviceIdentity> SimReturnSource::Identify(const std::string& portName) {
  if (!IsSimulatedPortName(portName)) return std::nullopt;
  DeviceIdentity identity;
  identity.kind = "sim";
  // With its parameters, so that a return that finds no barrier kept opens the same kind.
  identity.openName = EqualsSim(portName) ? kSimulatedPortName : portName;
  return identity;
}

std::unique_ptr<DeviceReturnWatch> SimReturnSource::WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) {
  SimulatedCable& cable = SimulatedCable::Instance();
  auto mayBeBack = callbacks.mayBeBack;
  const std::string name = lost.openName;
  // The lambda holds its own copies of the callback and the name, so it does not depend on
  // callbacks or lost outliving this call.
  const int listener = cable.AddPlugListener([mayBeBack, name] { mayBeBack(name); });
  if (cable.PluggedIn()) mayBeBack(name);  // plugged back before the watch began
  return std::make_unique<CableWatch>(listener);
}
