#pragma once
// The return source of USB serial adapters (see serial/device_return.h): identifies the adapter
// behind a tty name through udev, and watches udev's tty monitor for the same adapter to be
// plugged back in, on a thread that sleeps in poll() until the kernel reports something (or the
// watch is stopped). Other ttys (on-board UARTs, pseudo-terminals) are not identified: they do not
// go away.
#include <memory>

#include "serial/device_return.h"
#include "serial/udev_system.h"

// The identity of a USB tty; an empty one for other ttys.
DeviceIdentity IdentityOfTty(const UdevTty& tty);

class TtyReturnSource final : public DeviceReturnSource {
 public:
  explicit TtyReturnSource(std::shared_ptr<UdevSystem> udev) : udev_(std::move(udev)) {}

  std::optional<DeviceIdentity> Identify(const std::string& portName) override;
  // Reports the adapter at once when it is already back, then each time udev announces it.
  std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) override;

 private:
  std::shared_ptr<UdevSystem> udev_;
};
