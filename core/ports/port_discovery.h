#pragma once
// The serial ports this machine has, offered as suggestions when the operator picks a port.
// Found through udev without opening any device (opening a tty can raise its lines).
#include <string>
#include <utility>
#include <vector>

#include "serial/udev_system.h"

struct PortSuggestion {
  PortSuggestion() = default;
  // {name, description} as before; the permission note is filled in later (port_access.h).
  PortSuggestion(std::string name, std::string description, std::string noAccess = {})
      : name(std::move(name)), description(std::move(description)), noAccess(std::move(noAccess)) {}

  std::string name;         // what the operator would type: "SIM", "/dev/ttyUSB0", ...
  std::string description;  // the USB product name, or what kind of port it is
  std::string noAccess;     // empty, or why this user may not open the port and the remedy
};

// "SIM" first, then the stable /dev/serial/by-id names (the better name for an adapter: it stays
// the same whatever name the kernel gives it), then USB and ACM devices, then the on-board UARTs
// that have hardware behind them (sysfs "type" other than 0), each list sorted.
std::vector<PortSuggestion> FindSerialPorts(UdevSystem& udev);
