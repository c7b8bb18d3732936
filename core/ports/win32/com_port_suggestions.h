#pragma once
// The port list on Windows: "SIM" first, then every COM port in number order, described by its
// friendly name ("USB Serial Port (COM3)"). Found through SetupAPI and the registry without
// opening any port (serial/win32/com_port_list.h).
#include <vector>

#include "ports/port_discovery.h"

std::vector<PortSuggestion> FindComPortSuggestions();
