#include "sim/simulated_barrier_device.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::int64_t kLookAheadMs = 10 * 60 * 1000;

constexpr std::int64_t kMsPerSecond = 1000;

// When byte number `index` (counted from the wire's start) has left the wire, in ms after it.
std::int64_t LeftAfterMs(std::int64_t index) {
  const std::int64_t bitMs = (index + 1) * SimulatedBarrierDevice::kBitsPerByte * kMsPerSecond;
  return (bitMs + SimulatedBarrierDevice::kBaudRate - 1) / SimulatedBarrierDevice::kBaudRate;
}

// How many bytes from the wire's start have left it `elapsedMs` after it.
std::int64_t BytesLeftBy(std::int64_t elapsedMs) {
  if (elapsedMs <= 0) return 0;
  return elapsedMs * SimulatedBarrierDevice::kBaudRate / (SimulatedBarrierDevice::kBitsPerByte * kMsPerSecond);
}

BarrierSimulationParams AsJustOpened(BarrierSimulationParams params) {
  params.linesOnAtStart = true;
  return params;
}

}  // namespace

SimulatedBarrierDevice::SimulatedBarrierDevice(const BarrierSimulationParams& params,
                                               std::shared_ptr<SimulationClock> clock)
    : clock_(std::move(clock)), sim_(AsJustOpened(params), clock_->NowMs()) {}

SimulatedBarrierDevice::SimulatedBarrierDevice(BarrierSimulation barrier, std::shared_ptr<SimulationClock> clock)
    : clock_(std::move(clock)), sim_(std::move(barrier)) {
  sim_.Advance(clock_->NowMs());
  sim_.RaiseLinesAtOpen();
}

void SimulatedBarrierDevice::CutCable() {
  std::lock_guard<std::mutex> lock(mutex_);
  sim_.Advance(clock_->NowMs());
  sim_.SetDtr(false);
  sim_.SetRts(false);
  pending_.clear();
  wire_.clear();  // what was on the wire is lost with the cable
  leftCount_ = sentCount_;
  hungUp_ = true;
  wake_.notify_all();
}

bool SimulatedBarrierDevice::IsHungUp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hungUp_;
}

void SimulatedBarrierDevice::SetDtr(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kEscapeCommFunction);
  sim_.Advance(clock_->NowMs());
  sim_.SetDtr(on);
  wake_.notify_all();  // the watcher's next deadline may have moved
}

void SimulatedBarrierDevice::SetRts(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kEscapeCommFunction);
  sim_.Advance(clock_->NowMs());
  sim_.SetRts(on);
  wake_.notify_all();
}

void SimulatedBarrierDevice::Write(const std::string& bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kWrite);
  MoveBytesOffTheWireLocked();
  if (wire_.empty()) {  // the wire is idle: this write starts it afresh
    wireStartMs_ = clock_->NowMs();
    wireStartCount_ = sentCount_;
  }
  wire_ += bytes;
  sentCount_ += static_cast<std::int64_t>(bytes.size());
  const std::int64_t last = sentCount_;
  for (;;) {
    if (hungUp_) throw SerialError(serial_text::kWrite);
    MoveBytesOffTheWireLocked();
    if (leftCount_ >= last) return;
    clock_->WaitUntil(lock, wake_, NextByteOffTheWireMs());
  }
}

// Bytes that have left the wire by now reach RX, within the receiver's bound.
void SimulatedBarrierDevice::MoveBytesOffTheWireLocked() {
  if (wire_.empty()) return;
  const std::int64_t left =
      std::min(sentCount_, wireStartCount_ + BytesLeftBy(clock_->NowMs() - wireStartMs_));
  if (left <= leftCount_) return;
  const auto n = static_cast<std::size_t>(left - leftCount_);
  pending_.append(wire_, 0, std::min(n, kMaxPendingBytes - pending_.size()));
  wire_.erase(0, n);
  leftCount_ = left;
  wake_.notify_all();
}

std::int64_t SimulatedBarrierDevice::NextByteOffTheWireMs() const {
  return wireStartMs_ + LeftAfterMs(leftCount_ - wireStartCount_);
}

std::string SimulatedBarrierDevice::Read(std::size_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kRead);
  MoveBytesOffTheWireLocked();
  const std::size_t n = std::min(maxBytes, pending_.size());
  std::string out = pending_.substr(0, n);
  pending_.erase(0, n);
  return out;
}

void SimulatedBarrierDevice::Purge() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kPurgeComm);
  pending_.clear();
}

ModemStatus SimulatedBarrierDevice::GetModemStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kGetCommModemStatus);
  sim_.Advance(clock_->NowMs());
  return sim_.Status();
}

unsigned SimulatedBarrierDevice::WaitForEvents() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (hungUp_) return kEventError;
    const unsigned events = CollectLocked();
    if (events != kEventNone) return events;
    if (interrupted_) {
      interrupted_ = false;
      return kEventNone;
    }
    // Sleeps through what changes no line (most car arrivals at a closed barrier).
    std::int64_t deadline = sim_.NextLineChangeTime(kLookAheadMs);
    if (!wire_.empty()) deadline = std::min(deadline, NextByteOffTheWireMs());
    clock_->WaitUntil(lock, wake_, deadline);
  }
}

// An interrupt that comes before the watcher waits is kept, so the next wait returns at once and
// a close cannot miss it.
void SimulatedBarrierDevice::InterruptWait() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
  wake_.notify_all();
}

unsigned SimulatedBarrierDevice::PollEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  return CollectLocked();
}

BarrierSimulation SimulatedBarrierDevice::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  sim_.Advance(clock_->NowMs());
  return sim_;
}

unsigned SimulatedBarrierDevice::CollectLocked() {
  sim_.Advance(clock_->NowMs());
  MoveBytesOffTheWireLocked();
  unsigned events = sim_.TakeLineChanges();
  if (!pending_.empty()) events |= kEventRxChar;
  return events;
}
