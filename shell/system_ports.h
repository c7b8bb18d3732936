#pragma once
// The system's serial ports as the program offers them: the list the port dialog shows, the note
// on a port this user may not open, and the return sources that open a device again when it comes
// back. The build picks the file for the platform:
//   system_ports_linux.cpp    through udev where it can be set up, with the permission notes
//   system_ports_windows.cpp  COM ports through SetupAPI; no notes (whether a COM port may be
//                             opened shows only when it is opened)
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/port_discovery.h"
#include "serial/device_return.h"

struct SystemPorts {
  std::function<std::vector<PortSuggestion>()> list;
  std::function<std::string(const std::string& typed)> noteFor;  // empty text: nothing to say
  std::shared_ptr<DeviceReturnSource> returns;
};

SystemPorts MakeSystemPorts();
