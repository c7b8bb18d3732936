/*
 * Maps port names to device paths, matching letters in any case. ComNumber recognises the COM
 * form, and any other name becomes a path under /dev unless it already starts with a slash.
 */
#include "serial/port_names.h"

#include <cctype>
#include <string>

namespace {

constexpr const char* kDeviceDirectory = "/dev/";
constexpr const char* kOnBoardUartPrefix = "/dev/ttyS";

// lowerCase must already be lower case, since only text is folded.
bool EqualsIgnoringCase(const std::string& text, const std::string& lowerCase) {
  if (text.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != lowerCase[i]) return false;
  return true;
}

// The n of "COMn" (n >= 1, digits only), or 0 when the name is not of that form.
unsigned long ComNumber(const std::string& name) {
  // At least one digit must follow the letters, so a bare "COM" gives 0.
  if (name.size() < 4 || !EqualsIgnoringCase(name.substr(0, 3), "com")) return 0;
  unsigned long number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<unsigned long>(c - '0');
    if (number > 1000000) return 0;  // no such UART; also keeps the arithmetic in range
  }
  return number;
}

}  // namespace

bool IsSimulatedPortName(const std::string& portName) {
  return EqualsIgnoringCase(portName, "sim") || (portName.size() >= 4 && EqualsIgnoringCase(portName.substr(0, 4), "sim:"));
}

std::string DevicePathForPortName(const std::string& portName) {
  if (portName.empty()) return {};
  if (portName.front() == '/') return portName;
  // "com3" gives 3 and so /dev/ttyS2, while "COM0" gives 0 and falls through to /dev/COM0.
  if (const unsigned long n = ComNumber(portName)) return kOnBoardUartPrefix + std::to_string(n - 1);
  return kDeviceDirectory + portName;
}
