#pragma once
// The cable between the PC and the simulated barrier, which can be pulled out and plugged back
// in (by a test, through the program's opt-in control; see the README). Pulling it hangs up the
// open "SIM" connection as a pulled USB adapter hangs up its tty, and "SIM" cannot be opened
// until the cable is back. The barrier itself runs on meanwhile, without DTR and RTS, and the
// next open connects to that same barrier again; a normal close ends it as before.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/barrier_simulation.h"

class SimulatedBarrierDevice;

class SimulatedCable {
 public:
  static SimulatedCable& Instance();

  void Pull();
  void PlugIn();
  bool PluggedIn();

  // Called (on the thread that plugs the cable in) at every PlugIn until removed; removing waits
  // for a call in progress.
  int AddPlugListener(std::function<void()> onPlugged);
  void RemovePlugListener(int id);

  // The open connection, so that a pull can cut it; on detach a cut connection leaves its
  // barrier here for the next open.
  void Attach(SimulatedBarrierDevice* device);
  void Detach(SimulatedBarrierDevice* device);
  std::optional<BarrierSimulation> TakeKeptBarrier();

 private:
  std::mutex mutex_;
  bool pluggedIn_ = true;
  SimulatedBarrierDevice* attached_ = nullptr;
  std::optional<BarrierSimulation> kept_;
  std::map<int, std::function<void()>> listeners_;
  int nextListener_ = 1;
  std::mutex listenersMutex_;  // held while listeners run
};
