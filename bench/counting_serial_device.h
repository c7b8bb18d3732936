#pragma once
// A SerialDevice that passes every call through to another one and counts how often the
// watching side comes back from a wait and reads the line states: each is a wake-up of the
// thread that watches the lines.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "serial/serial_device.h"

struct DeviceCallCounts {
  std::atomic<unsigned long> waitReturns{0};       // WaitForEvents came back ...
  std::atomic<unsigned long> lineEventReturns{0};  // ... of which with a line change
  std::atomic<unsigned long> statusReads{0};       // GetModemStatus calls
};

class CountingSerialDevice final : public SerialDevice {
 public:
  CountingSerialDevice(std::unique_ptr<SerialDevice> inner, std::shared_ptr<DeviceCallCounts> counts)
      : inner_(std::move(inner)), counts_(std::move(counts)) {}

  void SetDtr(bool on) override { inner_->SetDtr(on); }
  void SetRts(bool on) override { inner_->SetRts(on); }
  void Write(const std::string& bytes) override { inner_->Write(bytes); }
  std::string Read(std::size_t maxBytes) override { return inner_->Read(maxBytes); }
  void Purge() override { inner_->Purge(); }
  ModemStatus GetModemStatus() override {
    ++counts_->statusReads;
    return inner_->GetModemStatus();
  }
  unsigned WaitForEvents() override {
    const unsigned events = inner_->WaitForEvents();
    ++counts_->waitReturns;
    if (events & (kEventRing | kEventCts | kEventDsr | kEventDcd)) ++counts_->lineEventReturns;
    return events;
  }
  void InterruptWait() override { inner_->InterruptWait(); }
  bool IsHungUp() const override { return inner_->IsHungUp(); }

 private:
  std::unique_ptr<SerialDevice> inner_;
  std::shared_ptr<DeviceCallCounts> counts_;
};
