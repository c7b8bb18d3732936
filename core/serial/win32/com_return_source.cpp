#include "serial/win32/com_return_source.h"

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "serial/win32/com_port_path.h"

namespace {

// "MI_01" of a composite device's id (one interface of several: a multi-port adapter); empty.
std::string InterfaceOf(const std::string& deviceId) {
  std::string id = deviceId;
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t at = id.find("MI_");
  return at == std::string::npos ? std::string{} : id.substr(at, 5);
}

// Looks the port list through for the lost adapter each time a COM port device arrives.
class ComReturnWatch final : public DeviceReturnWatch {
 public:
  ComReturnWatch(std::shared_ptr<ComPortListSystem> list, DeviceIdentity lost, ReturnCallbacks callbacks)
      : list_(std::move(list)), lost_(std::move(lost)), callbacks_(std::move(callbacks)) {}
  ~ComReturnWatch() override { subscription_.reset(); }  // before the members its calls use

  void Start(ComArrivals& arrivals) {
    subscription_ = arrivals.Subscribe([this] { LookForLost(); });
    LookForLost();  // back already, before the subscription began
  }

 private:
  void LookForLost() {
    for (const ComPortEntry& port : ListComPorts(*list_)) {
      if (IsSameDevice(lost_, IdentityOfComPort(port))) {
        callbacks_.mayBeBack(port.name);
        return;
      }
    }
  }

  const std::shared_ptr<ComPortListSystem> list_;
  const DeviceIdentity lost_;
  const ReturnCallbacks callbacks_;
  std::unique_ptr<ComArrivalSubscription> subscription_;
};

class PeriodicSubscription final : public ComArrivalSubscription {
 public:
  PeriodicSubscription(std::chrono::milliseconds interval, std::function<void()> arrived)
      : thread_([this, interval, arrived = std::move(arrived)] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stopped_.wait_for(lock, interval, [this] { return stop_; })) {
            lock.unlock();
            arrived();
            lock.lock();
          }
        }) {}
  ~PeriodicSubscription() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();  // no call runs after this
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

std::unique_ptr<ComArrivalSubscription> PeriodicArrivals::Subscribe(std::function<void()> arrived) {
  return std::make_unique<PeriodicSubscription>(interval_, std::move(arrived));
}

DeviceIdentity IdentityOfComPort(const ComPortEntry& port) {
  DeviceIdentity identity;
  identity.openName = port.name;
  if (port.vendorId.empty()) return identity;  // not a USB adapter
  identity.kind = kComDeviceKind;
  identity.vendorId = port.vendorId;
  identity.productId = port.productId;
  identity.serial = port.serialNumber;
  identity.usbInterface = InterfaceOf(port.instanceId);
  // Without a serial number Windows makes the instance id up from the USB socket.
  if (identity.serial.empty()) identity.usbPath = port.instanceId;
  return identity;
}

std::optional<DeviceIdentity> ComReturnSource::Identify(const std::string& portName) {
  for (const ComPortEntry& port : ListComPorts(*list_)) {
    if (!SameDeviceName(port.name, portName)) continue;
    DeviceIdentity identity = IdentityOfComPort(port);
    if (!identity.Known()) return std::nullopt;
    return identity;
  }
  return std::nullopt;
}

std::unique_ptr<DeviceReturnWatch> ComReturnSource::WatchForReturn(const DeviceIdentity& lost,
                                                                   ReturnCallbacks callbacks) {
  auto watch = std::make_unique<ComReturnWatch>(list_, lost, std::move(callbacks));
  watch->Start(*arrivals_);  // throws when the system cannot tell of arrivals
  return watch;
}
