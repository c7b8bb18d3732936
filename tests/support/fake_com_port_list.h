#pragma once
// Stand-ins for what Windows tells of its COM ports: the SetupAPI device list with the registry's
// map, and word of arriving COM port devices that the test gives by hand.
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/win32/com_port_list.h"
#include "serial/win32/com_return_source.h"

class FakeComPortList final : public ComPortListSystem {
 public:
  void SetDevices(std::vector<ComDeviceRecord> devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_ = std::move(devices);
  }
  void SetSerialCommMap(std::vector<SerialCommEntry> names) {
    std::lock_guard<std::mutex> lock(mutex_);
    serialComm_ = std::move(names);
  }
  void FailSetupApi() {
    std::lock_guard<std::mutex> lock(mutex_);
    setupApiFails_ = true;
  }

  std::vector<ComDeviceRecord> ComPortDevices() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (setupApiFails_) throw std::runtime_error("SetupAPI failed");
    return devices_;
  }
  std::vector<SerialCommEntry> SerialCommMap() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return serialComm_;
  }

 private:
  std::mutex mutex_;
  std::vector<ComDeviceRecord> devices_;
  std::vector<SerialCommEntry> serialComm_;
  bool setupApiFails_ = false;
};

class FakeComArrivals final : public ComArrivals {
 public:
  bool refuse = false;  // the system cannot tell of arrivals

  std::unique_ptr<ComArrivalSubscription> Subscribe(std::function<void()> arrived) override {
    if (refuse) throw std::runtime_error("no word of arrivals");
    std::lock_guard<std::mutex> lock(*mutex_);
    *arrived_ = std::move(arrived);
    return std::make_unique<Subscription>(mutex_, arrived_);
  }
  // A COM port device arrived: what is subscribed is told, on this thread.
  void Arrive() {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (*arrived_) (*arrived_)();
  }
  bool Subscribed() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return static_cast<bool>(*arrived_);
  }

 private:
  using Callback = std::function<void()>;
  struct Subscription final : ComArrivalSubscription {
    Subscription(std::shared_ptr<std::mutex> mutex, std::shared_ptr<Callback> arrived)
        : mutex(std::move(mutex)), arrived(std::move(arrived)) {}
    ~Subscription() override {
      std::lock_guard<std::mutex> lock(*mutex);  // waits for a call in progress
      *arrived = nullptr;
    }
    std::shared_ptr<std::mutex> mutex;
    std::shared_ptr<Callback> arrived;
  };
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<Callback> arrived_ = std::make_shared<Callback>();
};
