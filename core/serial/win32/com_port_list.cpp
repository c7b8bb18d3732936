#include "serial/win32/com_port_list.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>

#include "serial/win32/com_port_path.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The four hex digits after `key` ("VID_") in an upper-cased id; empty when they are not there.
std::string HexAfter(const std::string& id, const std::string& key) {
  const std::size_t at = id.find(key);
  if (at == std::string::npos || at + key.size() + 4 > id.size()) return {};
  const std::string digits = id.substr(at + key.size(), 4);
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return digits;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

std::optional<UsbIds> UsbIdsOf(const std::string& deviceId) {
  const std::string id = Upper(deviceId);
  UsbIds ids{HexAfter(id, "VID_"), HexAfter(id, "PID_")};
  if (ids.vendorId.empty() || ids.productId.empty()) return std::nullopt;
  return ids;
}

std::optional<std::string> SerialNumberOf(const std::string& instanceId) {
  const std::vector<std::string> parts = Split(instanceId, '\\');
  if (parts.size() < 3) return std::nullopt;
  const std::string bus = Upper(parts[0]);
  if (bus == "FTDIBUS") {
    const std::vector<std::string> fields = Split(parts[1], '+');
    if (fields.size() >= 3 && !fields[2].empty()) return fields[2];
    return std::nullopt;
  }
  if (bus != "USB" || !UsbIdsOf(parts[1])) return std::nullopt;
  const std::string& last = parts[2];
  if (last.empty() || last.find('&') != std::string::npos) return std::nullopt;  // made up by Windows
  return last;
}

std::optional<unsigned> ComNumberInFriendlyName(const std::string& friendlyName) {
  const std::size_t close = friendlyName.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  const std::size_t open = friendlyName.rfind('(', close);
  if (open == std::string::npos) return std::nullopt;
  return ComPortNumber(friendlyName.substr(open + 1, close - open - 1));
}

std::vector<ComPortEntry> ListComPorts(ComPortListSystem& system) {
  std::vector<std::pair<unsigned, ComPortEntry>> found;
  std::set<unsigned> numbers;
  std::vector<ComDeviceRecord> devices;
  try {
    devices = system.ComPortDevices();
  } catch (const std::exception&) {
    // The registry's map below still names the ports.
  }
  for (const ComDeviceRecord& device : devices) {
    std::optional<unsigned> number = ComPortNumber(device.portName);
    if (!number) number = ComNumberInFriendlyName(device.friendlyName);
    if (!number || !numbers.insert(*number).second) continue;
    ComPortEntry entry;
    entry.name = "COM" + std::to_string(*number);
    entry.description = device.friendlyName.empty() ? "COM port" : device.friendlyName;
    std::optional<UsbIds> ids = UsbIdsOf(device.hardwareId);
    if (!ids) ids = UsbIdsOf(device.instanceId);
    if (ids) {
      entry.vendorId = ids->vendorId;
      entry.productId = ids->productId;
    }
    entry.serialNumber = SerialNumberOf(device.instanceId).value_or("");
    entry.instanceId = device.instanceId;
    found.emplace_back(*number, entry);
  }
  for (const std::string& name : system.SerialCommMap()) {
    const std::optional<unsigned> number = ComPortNumber(name);
    if (!number || !numbers.insert(*number).second) continue;
    ComPortEntry entry;
    entry.name = "COM" + std::to_string(*number);
    entry.description = "COM port";
    found.emplace_back(*number, entry);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ComPortEntry> ports;
  for (auto& [number, entry] : found) ports.push_back(std::move(entry));
  return ports;
}
