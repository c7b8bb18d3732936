#include "sim/sim_return_source.h"

#include "serial/port_names.h"
#include "sim/simulated_cable.h"

namespace {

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
  identity.openName = portName;  // its parameters too
  return identity;
}

std::unique_ptr<DeviceReturnWatch> SimReturnSource::WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) {
  SimulatedCable& cable = SimulatedCable::Instance();
  auto mayBeBack = callbacks.mayBeBack;
  const std::string name = lost.openName;
  const int listener = cable.AddPlugListener([mayBeBack, name] { mayBeBack(name); });
  if (cable.PluggedIn()) mayBeBack(name);  // plugged back before the watch began
  return std::make_unique<CableWatch>(listener);
}
