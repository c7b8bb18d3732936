#pragma once
// Turns the server's NOTIFY-MODEMSTATE values into the line events a local port reports: a change
// event for CTS, DSR and DCD whenever the state differs from the one last reported or the server
// flags a change (a pulse shorter than its polling shows only as the flag), and a ring on the
// trailing edge of RI.
#include <cstdint>

#include "serial/serial_device.h"

class ModemStateTracker {
 public:
  // States learned before the port is open are the baseline: they are never reported.
  void SetBaseline(std::uint8_t modemState);
  // DeviceEvent bits for one notification.
  unsigned Apply(std::uint8_t modemState);
  ModemStatus Status() const;

 private:
  std::uint8_t state_ = 0;  // the last state bits (high nibble)
};
