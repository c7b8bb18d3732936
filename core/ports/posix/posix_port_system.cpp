// Port names and their holders on Linux: the device path, and the processes whose open files
// (/proc/PID/fd) lead to it. Only processes this user may look into are seen; root sees all.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "ports/port_system.h"
#include "serial/network/network_port_name.h"
#include "serial/port_names.h"

namespace {
// Lets unique_ptr close a directory stream with closedir when it leaves scope, including on the
// early returns of the scans.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// An empty name is rejected, so only names made wholly of decimal digits, such as process ids and
// descriptor numbers under /proc, pass.
bool AllDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// Resolves links such as /dev/serial/by-id names to the real node, since the /proc fd links name
// the resolved path; a path that cannot be resolved is kept as given.
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool HoldsOpen(const std::string& pid, const std::string& device) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  Dir dir(opendir(fdDir.c_str()));
  if (!dir) return false;  // gone, or not ours to look into
  while (const dirent* entry = readdir(dir.get())) {
    if (!AllDigits(entry->d_name)) continue;
    char target[PATH_MAX];
    // Leaves one byte spare and uses the returned length, because readlink does not terminate the
    // text; a failed or empty read skips that descriptor.
    const ssize_t length = readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    if (std::string(target, static_cast<std::size_t>(length)) == device) return true;
  }
  return false;
}

std::string ProgramName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  // An unreadable or empty comm file yields a generic word for the program.
  return name.empty() ? "программа" : name;
}
}  // namespace

std::string PortSystemName(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return {};
  if (IsNetworkPortName(portName)) return portName;
  return DevicePathForPortName(portName);
}

std::vector<std::string> ProgramsUsingDevice(const std::string& systemName) {
  std::vector<std::string> programs;
  if (systemName.empty() || systemName[0] != '/') return programs;
  const std::string device = Canonical(systemName);
  const std::string self = std::to_string(getpid());
  Dir proc(opendir("/proc"));
  if (!proc) return programs;
  while (const dirent* entry = readdir(proc.get())) {
    // This process is skipped, so the program doing the check is not named as the holder.
    if (!AllDigits(entry->d_name) || entry->d_name == self) continue;
    if (HoldsOpen(entry->d_name, device))
      programs.push_back(ProgramName(entry->d_name) + " (process " + entry->d_name + ")");
  }
  return programs;
}
