/*
 * Explains, without opening the node, why this user may not read and write a port's device node,
 * and how to mend it. PortAccessProblem asks the rights with faccessat and builds the explanation
 * from the node's owner, group and mode. MarkPortsWithoutAccess stores that explanation on each
 * real port, leaving it empty where there is none.
 */
#include "port_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "serial/port_names.h"

namespace {
std::string OwnerName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  // A uid with no passwd entry is shown as its number.
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string OctalMode(mode_t mode) {
  char text[8];
  // Keeps the permission, setuid, setgid and sticky bits as four octal digits, e.g. 0600.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
}  // namespace

std::string NoAccessText(const std::string& owner, const std::string& group, mode_t mode) {
  // The group remedy is offered only when the group has both read and write: mode 0660 names the
  // group, 0600 names the owner.
  const bool groupMayUse = (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (groupMayUse)
    return "No permission: only members of the group " + group + " may open this port.\n" +
           "Remedy: sudo usermod -aG " + group + " $USER, then log out and in again.";
  return "No permission: only " + owner + " may open this port (mode " + OctalMode(mode) + ").\n" +
         "Remedy: a udev rule giving it to the group dialout (GROUP=\"dialout\", MODE=\"0660\"),\n"
         "then sudo usermod -aG dialout $USER and log out and in again.";
}

std::string PortAccessProblem(const std::string& devicePath) {
  // Relative names and empty names are not device paths and get no text.
  if (devicePath.empty() || devicePath[0] != '/') return {};
  // AT_EACCESS checks with the effective ids, the ones an open would use.
  if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return {};
  if (errno != EACCES && errno != EPERM) return {};  // missing, or nothing rights would mend
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) return {};
  return NoAccessText(OwnerName(st.st_uid), GroupName(st.st_gid), st.st_mode);
}

void MarkPortsWithoutAccess(std::vector<PortSuggestion>& ports) {
  for (PortSuggestion& port : ports) {
    if (IsSimulatedPortName(port.name)) continue;
    // An empty string marks a port with no access problem.
    port.noAccess = PortAccessProblem(DevicePathForPortName(port.name));
  }
}
