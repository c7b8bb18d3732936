#include "ports/port_access.h"
#include "ports/port_system.h"
#include "ports/create_serial_port.h"
#include "system_ports.h"
#include "udev_or_none.h"

SystemPorts MakeSystemPorts() {
  std::shared_ptr<UdevSystem> udev = UdevOrNone();
  SystemPorts ports;
  ports.returns = ProgramReturnSources(UdevIfReal(udev));
  // The ports this machine has; those this user may not open say so, with the remedy.
  ports.list = [udev] {
    std::vector<PortSuggestion> found = FindSerialPorts(*udev);
    MarkPortsWithoutAccess(found);
    return found;
  };
  ports.noteFor = [](const std::string& typed) { return PortAccessProblem(PortSystemName(typed)); };
  return ports;
}
