#pragma once
// What the program asks of udev, the system's registry of devices: the ttys there are, which tty
// a device node is, and a monitor of ttys coming and going. The real one (udev/, over libudev)
// works with and without the udev daemon: where the daemon runs its "udev" event source is used
// and devices carry its ID_* properties and /dev/serial links; where none runs (a minimal system,
// a container, the kernel test's guest) the "kernel" source delivers the kernel's own events and
// devices have only the kernel's properties, so everything needed here is also read from sysfs
// (the parent USB device's attributes). Tests use a fake.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One tty as udev describes it.
struct UdevTty {
  std::string sysName;  // "ttyUSB0"
  std::string devNode;  // "/dev/ttyUSB0"
  std::string sysPath;  // "/sys/devices/.../ttyUSB0/tty/ttyUSB0"
  std::vector<std::string> links;                 // "/dev/serial/by-id/..." (daemon only)
  std::map<std::string, std::string> properties;  // ID_SERIAL_SHORT, ID_MODEL, ... (daemon only)
  std::string uartType;  // sysfs "type" of an on-board UART; "0": no UART behind the name
  // The USB device the tty belongs to, from its sysfs attributes; empty for other ttys.
  std::string usbSysName;  // "1-1.2": the USB port it sits on
  std::string usbInterface;  // "1.0": the interface (one port of a multi-port adapter)
  std::string usbVendorId, usbProductId, usbSerial, usbManufacturer, usbProduct;

  bool IsUsb() const { return !usbSysName.empty(); }
  std::string Property(const std::string& key) const {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
  }
};

struct UdevTtyEvent {
  std::string action;  // "add", "remove", ...
  UdevTty tty;         // for "remove", little more than the names
};

// A subscription to tty events. Fd() becomes readable when the kernel (or the daemon) reports
// something; Receive() then takes one event, or nothing when it was not a tty's or not complete
// (that is no failure).
class UdevTtyMonitor {
 public:
  virtual ~UdevTtyMonitor() = default;
  virtual int Fd() const = 0;
  virtual std::optional<UdevTtyEvent> Receive() = 0;
};

class UdevSystem {
 public:
  virtual ~UdevSystem() = default;
  virtual std::vector<UdevTty> ListTtys() = 0;
  // The tty a device node (or a link to one) is, by its device number.
  virtual std::optional<UdevTty> TtyOfNode(const std::string& path) = 0;
  // Subscribes before it returns, so nothing reported after the call is missed. Throws
  // std::runtime_error when no monitor can be had.
  virtual std::unique_ptr<UdevTtyMonitor> MonitorTtys() = 0;
};
