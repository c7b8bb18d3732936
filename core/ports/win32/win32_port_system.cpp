// Port names on Windows: COMn is the device \\.\COMn; other names are shown as written. Which
// program holds a COM port Windows does not tell a program without administrator rights, so none
// is named.
#include "ports/port_system.h"
#include "serial/port_names.h"

namespace {
bool IsComName(const std::string& name) {
  if (name.size() < 4 || (name.compare(0, 3, "COM") != 0 && name.compare(0, 3, "com") != 0)) return false;
  for (std::size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}
}  // namespace

std::string PortSystemName(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return {};
  if (!IsComName(portName)) return portName;
  return "\\\\.\\" + portName;
}

std::vector<std::string> ProgramsUsingDevice(const std::string&) { return {}; }
