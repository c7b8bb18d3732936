#pragma once
// One opened serial device under the port object: the POSIX tty, the network port or the
// simulated barrier.
// The port object owns the event thread and the receive buffer; a device only moves bytes,
// drives and reads lines and waits for line events.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "serial/serial_port.h"

// Bits returned by WaitForEvents.
enum DeviceEvent : unsigned {
  kEventNone = 0,
  kEventRxChar = 1u << 0,   // bytes are waiting to be read
  kEventRing = 1u << 1,     // a ring (the trailing edge of RI)
  kEventCts = 1u << 2,
  kEventDsr = 1u << 3,
  kEventDcd = 1u << 4,
  kEventError = 1u << 5,    // the device failed (unplugged): the port object stops watching
};

// How long a device's Write may take before it fails: this much ...
inline constexpr std::chrono::milliseconds kWriteLimitBase{1000};
// ... plus this per byte (ten bits take 91 ms at 110 baud).
inline constexpr std::chrono::milliseconds kWriteLimitPerByte{100};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;  // releases the device

  virtual void SetDtr(bool on) = 0;                    // kEscapeCommFunction
  virtual void SetRts(bool on) = 0;                    // kEscapeCommFunction
  virtual void Write(const std::string& bytes) = 0;    // kWrite; waits until sent
  virtual std::string Read(std::size_t maxBytes) = 0;  // kRead; never waits
  virtual void Purge() = 0;                            // kPurgeComm
  virtual ModemStatus GetModemStatus() = 0;            // kGetCommModemStatus

  // Blocks until line events or received bytes, or until InterruptWait() is called from another
  // thread; returns the DeviceEvent bits seen (kEventNone when interrupted).
  virtual unsigned WaitForEvents() = 0;
  virtual void InterruptWait() = 0;

  // True once the device has gone for good (a USB adapter was pulled: the tty is hung up and
  // this handle can never drive it again; a re-plugged adapter is a new device).
  virtual bool IsHungUp() const { return false; }

  // Something the operator should be told once about the device just opened (a network server
  // that moves data but does not drive lines); empty when there is nothing to tell.
  virtual std::string TakeNotice() { return {}; }
};
