#pragma once
// The one record of run-time state. All fields are touched on the UI thread only, except where
// the transmission tick (see outputs) takes the emulator's shared lock.
#include <cstdint>
#include <memory>
#include <string>

#include "base/timers.h"
#include "settings/settings_keys.h"
#include "settings/settings_list.h"
#include "emulator/barrier_cycle.h"
#include "base/errors.h"

class SerialPort;

// Why an open of the port failed: the serial layer's text and the system's cause.
struct PortFailure {
  std::string text;
  SystemCause cause;
  bool operator==(const PortFailure& o) const { return text == o.text && cause == o.cause; }
};

struct EmulatorState {
  std::string PortName = settings_key::kPort.byDefault;
  bool RtsOn = false;
  bool TxOn = false;
  BarrierCycle Cycle;  // the automatic cycle: its phase, the operator's request (DTR), the ticks
  bool BeamClear = false;
  bool PortAway = false;  // the open port's device has gone and the port waits for it
  std::int32_t CheckPeriodSec = settings_key::kCheckPeriod.byDefault;
  std::int32_t CheckIntervalSec = settings_key::kCheckInterval.byDefault;
  std::string SettingsPath;
  // The lane's name where the operator runs several programs side by side (the settings file's
  // name, given by the shell; empty: one bench, the tip names no lane).
  std::string LaneLabel;
  std::unique_ptr<SettingsList> Settings;  // exists from start-up to shutdown
  bool CheckTimerRunning = false;
  PeriodicTimerId TxTimer = 0;
  std::unique_ptr<SerialPort> Port;  // exists from start-up to shutdown
  PortFailure PortOpenFailure;       // of the last open; empty after one that worked
};
