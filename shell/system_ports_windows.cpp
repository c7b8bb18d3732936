/*
 * Fills the Windows SystemPorts: COM port suggestions make the list, and COM arrivals make the
 * return sources.
 */
#include "ports/create_serial_port.h"
#include "ports/win32/com_port_suggestions.h"
#include "system_ports.h"

SystemPorts MakeSystemPorts() {
  SystemPorts ports;
  ports.returns = ProgramReturnSources(nullptr);  // Windows has no udev: COM arrivals instead
  ports.list = [] { return FindComPortSuggestions(); };
  // Always empty, whatever was typed: this note never checks the port.
  ports.noteFor = [](const std::string&) { return std::string(); };
  return ports;
}
