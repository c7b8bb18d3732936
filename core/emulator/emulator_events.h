#pragma once
// What the emulator tells an observer about the run: line and output changes, presses of the
// remote control and who made them, received data, the port's comings and goings and the errors
// shown. The journal listens here; the emulator's handlers only report, they never wait for the
// observer. Every call comes from the UI thread. The base class ignores everything, so an
// emulator without an observer pays one virtual call per event.
#include <cstddef>
#include <string>

#include "base/errors.h"

// The six modem-control lines, and TX as the transmission switch.
enum class ModemLine { Dtr, Rts, Tx, Cts, Dsr, Dcd, Ri };
inline constexpr int kModemLineCount = 7;

enum class Actor { Operator, Automation };

enum class PortEvent { Opened, OpenFailed, Closed, Lost, Back };

class EmulatorEvents {
 public:
  virtual ~EmulatorEvents() = default;

  // An input line (CTS, DSR, DCD, RI) changed as the serial layer reported it. A ring is
  // reported as RI on, then off once its flash is over.
  virtual void InputChanged(ModemLine, bool /*on*/) {}
  // RTS or the transmission (TX) was switched.
  virtual void OutputChanged(ModemLine, bool /*on*/) {}
  // The remote control's button (DTR) was pressed or released.
  virtual void RemoteButton(bool /*pressed*/, Actor) {}
  // DTR (pressed or released) or TX was switched while no port was open: only the window shows
  // it, no line was driven and nothing will be sent.
  virtual void ShownWithoutPort(ModemLine, bool /*on*/, Actor) {}
  // The receive buffer handed over this many bytes.
  virtual void DataReceived(std::size_t /*bytes*/) {}
  // The port named `name` was opened, refused, closed, went away (an adapter unplugged) or came
  // back; `cause` is the system's reason for a refusal, when it gave one.
  virtual void PortChanged(PortEvent, const std::string& /*name*/, const SystemCause& /*cause*/ = {}) {}
  // An error the operator is told of in the error box, with the system's cause when it gave one.
  // Reported also when the box cannot open because another one is open (the error is not lost).
  virtual void ErrorShown(const std::string& /*text*/, const SystemCause& /*cause*/ = {}) {}
};
