#pragma once
// Which device an open port reached, kept so that the same device can be recognised when it comes
// back after it was pulled out, whatever name the system gives it then.
//
// Each device kind fills in what identifies its devices: a USB serial adapter its vendor and
// product ids, its serial number where it has one, the USB port it sits on and the interface
// (one of several ports of a multi-port adapter); a network port its host and port; the
// simulated barrier only its kind. `openName` is the name the device can be opened by now.
#include <string>

struct DeviceIdentity {
  std::string kind;        // "tty", "sim", "rfc2217", ...; empty: nothing known, never re-opened
  std::string openName;    // e.g. "/dev/ttyUSB1", "SIM", "rfc2217://127.0.0.1:7000"
  std::string vendorId;    // USB idVendor, e.g. "0403"
  std::string productId;   // USB idProduct, e.g. "6001"
  std::string serial;      // USB serial number; empty when the adapter has none
  std::string usbPath;     // the USB port, e.g. "1-1.2" (sysfs name of the USB device)
  std::string usbInterface;  // the interface on that device, e.g. "1.0"
  std::string address;     // a network port's "host:port"

  bool Known() const { return !kind.empty(); }
};

// True when `candidate` is the very device `lost` was: the same kind and, for USB adapters, the
// same vendor, product and interface plus the same serial number (or, when the adapter has none,
// the same USB port). A different adapter is never taken for the lost one.
bool IsSameDevice(const DeviceIdentity& lost, const DeviceIdentity& candidate);

// "0403:6001 serial A0000000 at USB 1-1" and the like, for messages and logs.
std::string DescribeIdentity(const DeviceIdentity& identity);
