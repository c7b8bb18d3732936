#include "sim/simulated_barrier_device.h"

#include <algorithm>
#include <utility>

namespace {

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
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kWrite);
  const std::size_t room = kMaxPendingBytes - pending_.size();
  pending_.append(bytes, 0, std::min(room, bytes.size()));
  wake_.notify_all();
}

std::string SimulatedBarrierDevice::Read(std::size_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (hungUp_) throw SerialError(serial_text::kRead);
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
    clock_->WaitUntil(lock, wake_, sim_.NextEventTime());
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
  unsigned events = sim_.TakeLineChanges();
  if (!pending_.empty()) events |= kEventRxChar;
  return events;
}
