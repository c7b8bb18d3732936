// Port names on Windows: COM1 to COM256 are the device \\.\COMn the COM port device opens; other
// names are shown as written. Which program holds a COM port Windows does not tell a program
// without administrator rights, so none is named.
#include "ports/port_system.h"
#include "serial/port_names.h"
#include "serial/win32/com_port_path.h"

std::string PortSystemName(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return {};
  return ComPortPath(portName).value_or(portName);
}

std::vector<std::string> ProgramsUsingDevice(const std::string&) { return {}; }
