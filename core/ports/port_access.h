#pragma once
// Whether this user may open the suggested ports. A port that exists but may not be opened for
// lack of rights must not look like a missing one: the port list says why and what helps
// (usually membership of the group dialout). Checked with faccessat(2) and stat(2) on the device
// node (ports/device_node_access.h), never by opening it: opening a tty raises its DTR and RTS
// lines.
#include <string>
#include <vector>

#include "ports/port_discovery.h"

// Sets `noAccess` on each suggestion naming a device this user may not read and write.
void MarkPortsWithoutAccess(std::vector<PortSuggestion>& ports);

// The reason and the remedy for `devicePath`; empty when it may be opened, when it does not exist
// (a missing port, not a permission problem) or for names that are no device (SIM).
std::string PortAccessProblem(const std::string& devicePath);

// The text for a device owned by `owner` and `group` with permission bits `mode`: the reason on
// the first line, the remedy on the next ones.
std::string NoAccessText(const std::string& owner, const std::string& group, unsigned mode);
