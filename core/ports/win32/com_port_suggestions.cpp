/*
 * Lists the simulated barrier first, then each COM port the system's port list gives, with the
 * name and description it reports.
 */
#include "ports/win32/com_port_suggestions.h"

#include "serial/port_names.h"
#include "serial/win32/com_port_list.h"

std::vector<PortSuggestion> FindComPortSuggestions() {
  std::vector<PortSuggestion> found{{kSimulatedPortName, "имитация шлагбаума"}};
  for (const ComPortEntry& port : ListComPorts(*RealComPortListSystem()))
    found.push_back({port.name, port.description});
  return found;
}
