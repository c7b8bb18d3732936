/*
 * Keeps the plug state, the attached device and a kept barrier under mutex_, and the plug
 * listeners under a separate mutex, so that the listeners run without mutex_ held. A pull cuts the
 * attached device. Detach keeps the barrier of a device that hung up, and the next open takes it
 * through TakeKeptBarrier. Attach drops any barrier that is still kept.
 */
#include "sim/simulated_cable.h"

#include "sim/simulated_barrier_device.h"

SimulatedCable& SimulatedCable::Instance() {
  static SimulatedCable cable;
  return cable;
}

void SimulatedCable::Pull() {
  std::lock_guard<std::mutex> lock(mutex_);
  pluggedIn_ = false;
  if (attached_) attached_->CutCable();
}

void SimulatedCable::PlugIn() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Plugging in a cable that is already in notifies no listener.
    if (pluggedIn_) return;
    pluggedIn_ = true;
  }
  std::lock_guard<std::mutex> lock(listenersMutex_);
  for (auto& listener : listeners_) listener.second();
}

bool SimulatedCable::PluggedIn() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pluggedIn_;
}

int SimulatedCable::AddPlugListener(std::function<void()> onPlugged) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_[nextListener_] = std::move(onPlugged);
  return nextListener_++;
}

void SimulatedCable::RemovePlugListener(int id) {
  std::lock_guard<std::mutex> lock(listenersMutex_);
  listeners_.erase(id);
}

void SimulatedCable::Attach(SimulatedBarrierDevice* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  attached_ = device;
  kept_.reset();
  // A device attached while the cable is out, for instance after a pull between the factory's
  // check and here, starts out cut.
  if (!pluggedIn_) device->CutCable();
}

void SimulatedCable::Detach(SimulatedBarrierDevice* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (attached_ != device) return;
  attached_ = nullptr;
  if (device->IsHungUp()) kept_ = device->Snapshot();
}

std::optional<BarrierSimulation> SimulatedCable::TakeKeptBarrier() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<BarrierSimulation> kept = std::move(kept_);
  kept_.reset();
  return kept;
}
