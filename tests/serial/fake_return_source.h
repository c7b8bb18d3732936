#pragma once
// A return source driven by the test: it identifies every port as the same USB adapter, records
// the watches the port starts and lets the test say "it may be back" or "the watch failed".
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "serial/device_return.h"

struct FakeReturnState {
  std::mutex mutex;
  int watchesStarted = 0;
  int watchesStopped = 0;
  bool failToStart = false;
  ReturnCallbacks callbacks;  // of the running watch
  bool watching = false;

  void MayBeBack(const std::string& name) { Callbacks().mayBeBack(name); }
  void WatchFails(const std::string& reason) { Callbacks().watchFailed(reason); }
  ReturnCallbacks Callbacks() {
    std::lock_guard<std::mutex> lock(mutex);
    return callbacks;
  }
};

class FakeReturnSource : public DeviceReturnSource {
 public:
  explicit FakeReturnSource(std::shared_ptr<FakeReturnState> state) : state_(std::move(state)) {}

  std::optional<DeviceIdentity> Identify(const std::string& portName) override {
    DeviceIdentity identity;
    identity.kind = "tty";
    identity.openName = portName;
    identity.serial = "A0000000";
    return identity;
  }

  std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity&, ReturnCallbacks callbacks) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->watchesStarted;
    if (state_->failToStart) throw std::runtime_error("no device monitor");
    state_->callbacks = std::move(callbacks);
    state_->watching = true;
    return std::make_unique<Watch>(state_);
  }

 private:
  class Watch : public DeviceReturnWatch {
   public:
    explicit Watch(std::shared_ptr<FakeReturnState> state) : state_(std::move(state)) {}
    ~Watch() override {
      std::lock_guard<std::mutex> lock(state_->mutex);
      ++state_->watchesStopped;
      state_->watching = false;
    }

   private:
    std::shared_ptr<FakeReturnState> state_;
  };
  std::shared_ptr<FakeReturnState> state_;
};
