// Port names on Windows: a name is the device \\.\NAME the Windows device opens ("\\.\COM5",
// "\\.\CNCA0"); one typed as a device path stays as it is. Which program holds a port Windows
// does not tell a program without administrator rights, so none is named.
#include "ports/port_system.h"
#include "serial/network/network_port_name.h"
#include "serial/port_names.h"
#include "serial/win32/com_port_path.h"

std::string PortSystemName(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return {};
  if (IsNetworkPortName(portName)) return portName;  // no device of this system
  return ComPortPath(portName).value_or(portName);
}

std::vector<std::string> ProgramsUsingDevice(const std::string&) { return {}; }
