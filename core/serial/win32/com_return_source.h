#pragma once
// How a lost COM port comes back on Windows: a USB adapter plugged in again gets a COM number of
// Windows' choosing (often the old one, not always). When any COM port device arrives, the port
// list is searched for the very adapter that was lost (serial/device_identity.h: the same vendor,
// product and interface plus the same serial number, or without one the same USB socket, which
// Windows' made-up instance id stands for), and the port is re-opened under its COM number now.
// Another adapter is left alone, and on-board ports (no USB ids) are never watched: they do not
// go away.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serial/device_return.h"
#include "serial/win32/com_port_list.h"

inline constexpr const char* kComDeviceKind = "com";

// One subscription to arrivals; destroying it ends them and waits until no call runs.
class ComArrivalSubscription {
 public:
  virtual ~ComArrivalSubscription() = default;
};

// Word of COM port devices arriving (the interface class GUID_DEVINTERFACE_COMPORT).
class ComArrivals {
 public:
  virtual ~ComArrivals() = default;
  // Calls `arrived` from any thread whenever a COM port device arrives, until the subscription is
  // destroyed. Throws std::runtime_error when the system cannot tell.
  virtual std::unique_ptr<ComArrivalSubscription> Subscribe(std::function<void()> arrived) = 0;
};

// CM_Register_Notification; Windows only. Where the system lacks it (before Windows 8; Wine 8),
// PeriodicArrivals stands in for it.
std::shared_ptr<ComArrivals> RealComArrivals();

// Arrivals guessed by looking: `arrived` is called every `interval` on a thread of the
// subscription's own, whatever came.
class PeriodicArrivals final : public ComArrivals {
 public:
  explicit PeriodicArrivals(std::chrono::milliseconds interval) : interval_(interval) {}
  std::unique_ptr<ComArrivalSubscription> Subscribe(std::function<void()> arrived) override;

 private:
  const std::chrono::milliseconds interval_;
};
inline constexpr std::chrono::milliseconds kComArrivalLookInterval{1000};

// What identifies the adapter behind a listed port; the kind stays empty for a port without USB
// ids.
DeviceIdentity IdentityOfComPort(const ComPortEntry& port);

class ComReturnSource final : public DeviceReturnSource {
 public:
  ComReturnSource(std::shared_ptr<ComPortListSystem> list, std::shared_ptr<ComArrivals> arrivals)
      : list_(std::move(list)), arrivals_(std::move(arrivals)) {}

  std::optional<DeviceIdentity> Identify(const std::string& portName) override;
  std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) override;

 private:
  const std::shared_ptr<ComPortListSystem> list_;
  const std::shared_ptr<ComArrivals> arrivals_;
};
