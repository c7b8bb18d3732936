/*
 * Turns a device node's owner, group and permission bits into a reason and a remedy, and puts that
 * text on port suggestions; the rights come from DeniedDeviceNode, never from opening the port.
 */
#include "ports/port_access.h"

#include <cstdio>

#include "ports/device_node_access.h"
#include "serial/port_names.h"

namespace {
// The permission bits a group needs to use a port: read and write for the group.
constexpr unsigned kGroupReadWrite = 0060;

// Masks to the permission bits and prints four octal digits, so 020660 becomes "0660".
std::string OctalMode(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}
}  // namespace

std::string NoAccessText(const std::string& owner, const std::string& group, unsigned mode) {
  // When the group already has read and write, joining it is enough; otherwise only the owner may
  // use the node, so the remedy first gives it to dialout with a udev rule.
  const bool groupMayUse = (mode & kGroupReadWrite) == kGroupReadWrite;
  if (groupMayUse)
    return "Нет прав: открывать этот порт могут только члены группы " + group + ".\n" +
           "Что сделать: sudo usermod -aG " + group + " $USER, затем выйдите из сеанса и войдите снова.";
  return "Нет прав: открывать этот порт может только " + owner + " (права " + OctalMode(mode) + ").\n" +
         "Что сделать: правило udev, отдающее порт группе dialout (GROUP=\"dialout\", MODE=\"0660\"),\n"
         "затем sudo usermod -aG dialout $USER, выйти из сеанса и войти снова.";
}

std::string PortAccessProblem(const std::string& devicePath) {
  // A name that is not an absolute path has no node to check and yields no text.
  if (devicePath.empty() || devicePath[0] != '/') return {};
  const auto denied = DeniedDeviceNode(devicePath);
  if (!denied) return {};
  return NoAccessText(denied->owner, denied->group, denied->mode);
}

void MarkPortsWithoutAccess(std::vector<PortSuggestion>& ports) {
  for (PortSuggestion& port : ports) {
    if (IsSimulatedPortName(port.name)) continue;
    port.noAccess = PortAccessProblem(DevicePathForPortName(port.name));
  }
}
