#pragma once
// Brings a network serial port back after its connection dropped (the network's unplug): the
// port object releases the dead connection and asks this source to watch for the server's
// return. The watch tries to reach the server from a thread of its own, with a growing wait
// between attempts (ReconnectBackoff); when a connection is accepted it tells the port, which
// then opens the port again on its own and puts the lines back. Nothing runs while the port is
// connected.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "serial/device_return.h"
#include "serial/network/reconnect_backoff.h"

inline constexpr const char* kNetworkDeviceKind = "rfc2217";

class NetworkReturnSource final : public DeviceReturnSource {
 public:
  struct Options {
    ReconnectBackoff::Limits backoff;
    std::chrono::milliseconds connectLimit{3000};  // one attempt
  };
  NetworkReturnSource() : NetworkReturnSource(Options{}) {}
  explicit NetworkReturnSource(Options options) : options_(options) {}

  // Network port names only: kind "rfc2217", address "host:port".
  std::optional<DeviceIdentity> Identify(const std::string& portName) override;
  std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) override;

 private:
  Options options_;
};
