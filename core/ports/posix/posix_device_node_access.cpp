// Device node rights on POSIX: faccessat(2) with the effective ids, then stat(2) and the user and
// group databases for the names.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ports/device_node_access.h"

namespace {
std::string OwnerName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}
}  // namespace

std::optional<DeviceNodeOwnership> DeniedDeviceNode(const std::string& devicePath) {
  if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return std::nullopt;
  if (errno != EACCES && errno != EPERM) return std::nullopt;  // missing, or nothing rights would mend
  struct stat st {};
  if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;
  return DeviceNodeOwnership{OwnerName(st.st_uid), GroupName(st.st_gid), static_cast<unsigned>(st.st_mode & 07777)};
}
