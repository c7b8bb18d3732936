// Port names on Windows: COMn is the device \\.\COMn. Which program holds a COM port Windows does
// not tell a program without administrator rights, so none is named.
#include "ports/port_system.h"
#include "serial/network/network_port_name.h"
#include "serial/port_names.h"

std::string PortSystemName(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return {};
  if (IsNetworkPortName(portName)) return portName;
  return "\\\\.\\" + portName;
}

std::vector<std::string> ProgramsUsingDevice(const std::string&) { return {}; }
