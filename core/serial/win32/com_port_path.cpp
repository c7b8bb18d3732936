/*
 * Turns typed port names into device paths and compares them. The "\\.\" and "\\?\" prefixes are
 * matched only at the start, with rfind from position 0. ComPortPath prefixes bare names;
 * SameDeviceName strips prefixes, then compares without case.
 */
#include "serial/win32/com_port_path.h"

#include <cctype>

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool HasDevicePrefix(const std::string& name) { return StartsWith(name, "\\\\.\\") || StartsWith(name, "\\\\?\\"); }

}  // namespace

std::optional<unsigned> ComPortNumber(const std::string& portName) {
  // 4 to 6 characters is "COM" with one to three digits, so the number cannot overflow; values
  // above 256 are dropped below.
  if (portName.size() < 4 || portName.size() > 6) return std::nullopt;  // COM1 .. COM256
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i]) return std::nullopt;
  if (portName[3] == '0') return std::nullopt;  // "COM0", "COM01": no device has such a name
  unsigned number = 0;
  for (std::size_t i = 3; i < portName.size(); ++i) {
    const char c = portName[i];
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > kLastComNumber) return std::nullopt;
  return number;
}

std::optional<std::string> ComPortPath(const std::string& portName) {
  if (portName.empty()) return std::nullopt;
  if (HasDevicePrefix(portName)) return portName;
  return "\\\\.\\" + portName;
}

std::string DeviceNameOf(const std::string& portName) {
  // Both prefixes are four characters long.
  return HasDevicePrefix(portName) ? portName.substr(4) : portName;
}

bool SameDeviceName(const std::string& a, const std::string& b) {
  const std::string x = DeviceNameOf(a);
  const std::string y = DeviceNameOf(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(x[i])) != std::toupper(static_cast<unsigned char>(y[i]))) return false;
  return true;
}
