#include "serial/network/network_return_source.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "serial/network/network_port_name.h"
#include "serial/network/tcp_connection.h"

namespace {

class BackoffWatch final : public DeviceReturnWatch {
 public:
  BackoffWatch(const DeviceIdentity& lost, ReturnCallbacks callbacks, NetworkReturnSource::Options options,
               NetworkPortAddress address)
      : lost_(lost), callbacks_(std::move(callbacks)), options_(options), address_(std::move(address)) {
    try {
      thread_ = std::thread(&BackoffWatch::Run, this);
    } catch (const std::system_error&) {
      throw std::runtime_error("нет потока наблюдения за " + lost.openName);
    }
  }

  ~BackoffWatch() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();  // an attempt in progress ends within its connect limit
  }

 private:
  void Run() {
    ReconnectBackoff backoff(options_.backoff);
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_.wait_for(lock, backoff.Next(), [&] { return stop_; })) return;
      }
      // Only the host the operator typed, one attempt at a time. The connection is only a probe:
      // the port makes its own, with the whole negotiation, when told.
      if (!ConnectWithin(address_, options_.connectLimit)) continue;  // closed again at once
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      callbacks_.mayBeBack(lost_.openName);
      // If that open fails (the server answered but would not negotiate), keep trying, slower.
    }
  }

  const DeviceIdentity lost_;
  const ReturnCallbacks callbacks_;
  const NetworkReturnSource::Options options_;
  const NetworkPortAddress address_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::optional<DeviceIdentity> NetworkReturnSource::Identify(const std::string& portName) {
  const auto address = ParseNetworkPortName(portName);
  if (!address) return std::nullopt;
  DeviceIdentity identity;
  identity.kind = kNetworkDeviceKind;
  identity.openName = portName;
  identity.address = address->host + ":" + std::to_string(address->port);
  return identity;
}

std::unique_ptr<DeviceReturnWatch> NetworkReturnSource::WatchForReturn(const DeviceIdentity& lost,
                                                                       ReturnCallbacks callbacks) {
  const auto address = ParseNetworkPortName(lost.openName);
  if (lost.kind != kNetworkDeviceKind || !address) throw std::runtime_error("не сетевой порт: " + lost.openName);
  return std::make_unique<BackoffWatch>(lost, std::move(callbacks), options_, *address);
}
