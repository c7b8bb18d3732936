// Prints, for each port name given, the permission problem this user would be shown in the port
// list ("-" when none), its lines joined by blanks:   port_access_probe NAME...
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ports/port_access.h"

int main(int argc, char** argv) {
  std::vector<PortSuggestion> ports;
  for (int i = 1; i < argc; ++i) ports.push_back({argv[i], "probe"});
  MarkPortsWithoutAccess(ports);
  for (PortSuggestion& port : ports) {
    std::replace(port.noAccess.begin(), port.noAccess.end(), '\n', ' ');
    std::printf("%s\t%s\n", port.name.c_str(), port.noAccess.empty() ? "-" : port.noAccess.c_str());
  }
  return 0;
}
