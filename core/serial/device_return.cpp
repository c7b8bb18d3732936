/*
 * Passes each request on to the per-kind sources in the order given. Identification asks each
 * source in turn. A watch goes to the first entry whose kind equals the lost identity's kind.
 */
#include "serial/device_return.h"

#include <stdexcept>

std::optional<DeviceIdentity> DeviceReturnSources::Identify(const std::string& portName) {
  for (const Entry& entry : sources_) {
    std::optional<DeviceIdentity> identity = entry.source->Identify(portName);
    // A source that answers with an empty kind is skipped, so the next one still gets its chance.
    if (identity && identity->Known()) return identity;
  }
  return std::nullopt;
}

std::unique_ptr<DeviceReturnWatch> DeviceReturnSources::WatchForReturn(const DeviceIdentity& lost,
                                                                       ReturnCallbacks callbacks) {
  for (const Entry& entry : sources_)
    if (entry.kind == lost.kind) return entry.source->WatchForReturn(lost, std::move(callbacks));
  throw std::runtime_error("нет наблюдения за устройствами вида " + lost.kind);
}
