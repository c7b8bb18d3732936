#pragma once
// A serial device driven by the test: it pushes line events and received bytes, makes single
// operations fail, and watches what the port object did. The state outlives the device object
// (which the port owns), so the test can still look at it after the port released the device.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "queue_poster.h"
#include "serial/serial_device.h"

struct FakeDeviceState {
  std::mutex mutex;
  std::condition_variable changed;
  unsigned pendingEvents = 0;
  std::string received;
  ModemStatus status;
  bool interrupted = false;
  bool waiting = false;  // the port's thread is inside WaitForEvents with nothing to report
  bool released = false;
  bool hungUp = false;
  std::vector<std::string> calls;  // "DTR0", "RTS0", "Purge", "Write:..."
  // Operations that fail, by name ("DTR", "RTS", "Purge", "Status", "Write", "Read").
  std::vector<std::string> failing;
  unsigned eventsOnRtsOff = 0;  // line events the RTS drop causes (the barrier's DSR)

  // Line events and received bytes that the port's thread will see at once.
  void Push(unsigned events, const std::string& bytes = {}) {
    std::lock_guard<std::mutex> lock(mutex);
    pendingEvents |= events;
    received += bytes;
    changed.notify_all();
  }
  void Receive(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    received += bytes;
    changed.notify_all();
  }
  void SetStatus(ModemStatus newStatus) {
    std::lock_guard<std::mutex> lock(mutex);
    status = newStatus;
  }
  void Fail(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex);
    failing.push_back(operation);
  }
  void Heal() {
    std::lock_guard<std::mutex> lock(mutex);
    failing.clear();
  }
  // Waits until the port's thread has taken everything pushed and waits for more.
  bool WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kHangGuard, [&] { return waiting && !pendingEvents && received.empty(); });
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  bool Released() {
    std::lock_guard<std::mutex> lock(mutex);
    return released;
  }
};

class FakeSerialDevice : public SerialDevice {
 public:
  explicit FakeSerialDevice(std::shared_ptr<FakeDeviceState> state) : state_(std::move(state)) {}
  ~FakeSerialDevice() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
  }

  void SetDtr(bool on) override { Record("DTR", on ? "DTR1" : "DTR0", serial_text::kEscapeCommFunction); }
  void SetRts(bool on) override {
    Record("RTS", on ? "RTS1" : "RTS0", serial_text::kEscapeCommFunction);
    if (!on) state_->Push(state_->eventsOnRtsOff);
  }
  void Write(const std::string& bytes) override { Record("Write", "Write:" + bytes, serial_text::kWrite); }
  std::string Read(std::size_t maxBytes) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (Failing("Read")) throw SerialError(serial_text::kRead);
    std::string bytes = state_->received.substr(0, maxBytes);
    state_->received.erase(0, bytes.size());
    state_->changed.notify_all();
    return bytes;
  }
  void Purge() override { Record("Purge", "Purge", serial_text::kPurgeComm); }
  ModemStatus GetModemStatus() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (Failing("Status")) throw SerialError(serial_text::kGetCommModemStatus);
    return state_->status;
  }
  unsigned WaitForEvents() override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->waiting = true;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] {
      return state_->pendingEvents || !state_->received.empty() || state_->interrupted;
    });
    state_->waiting = false;
    // Events that have happened are reported even when interrupted, as the real device does.
    unsigned events = state_->pendingEvents | (state_->received.empty() ? 0u : unsigned{kEventRxChar});
    state_->pendingEvents = 0;
    return events;
  }
  void InterruptWait() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->interrupted = true;
    state_->changed.notify_all();
  }
  bool IsHungUp() const override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->hungUp;
  }

 private:
  bool Failing(const std::string& operation) const {
    for (const auto& name : state_->failing)
      if (name == operation) return true;
    return false;
  }
  void Record(const std::string& operation, const std::string& call, const char* failureText) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (Failing(operation)) throw SerialError(failureText);
    state_->calls.push_back(call);
  }

  std::shared_ptr<FakeDeviceState> state_;
};
