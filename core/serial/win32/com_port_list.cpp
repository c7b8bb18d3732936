/*
 * Builds the port list out of what SetupAPI and the SERIALCOMM map report. ListComPorts takes the
 * SetupAPI devices first. It names each one by its PortName or by the "(COMn)" of its friendly
 * name, and takes USB ids from the hardware id, else from the instance id, and a serial number
 * from the instance id. It then adds the map's names not listed yet, and finally sorts stably with
 * PortNameBefore. Duplicates are found with SameDeviceName, so the first record of a name wins.
 * The parsing helpers work on upper-cased copies, so "vid_0403" is found like "VID_0403".
 */
#include "serial/win32/com_port_list.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "serial/win32/com_port_path.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The four hex digits after `key` ("VID_") in an upper-cased id; empty when they are not there.
std::string HexAfter(const std::string& id, const std::string& key) {
  const std::size_t at = id.find(key);
  // The four digits must lie wholly inside the id: an id ending in "VID_04" gives empty rather
  // than a short substring.
  if (at == std::string::npos || at + key.size() + 4 > id.size()) return {};
  const std::string digits = id.substr(at + key.size(), 4);
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return digits;
}

// Keeps empty parts and always returns at least one part: an empty text gives one empty part, and
// a trailing separator adds an empty last part.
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
  // "USB\VID_0403&PID_6001\A10K3JQB" splits into "USB", "VID_0403&PID_6001" and "A10K3JQB"; an id
  // of fewer than three parts has no place for a serial number.
  const std::vector<std::string> parts = Split(instanceId, '\\');
  if (parts.size() < 3) return std::nullopt;
  const std::string bus = Upper(parts[0]);
  if (bus == "FTDIBUS") {
    // "VID_0403+PID_6001+A10K3JQBA" gives the fields "VID_0403", "PID_6001" and "A10K3JQBA", and
    // the third is returned; the bus is matched without regard to case, but the serial keeps its
    // own.
    const std::vector<std::string> fields = Split(parts[1], '+');
    if (fields.size() >= 3 && !fields[2].empty()) return fields[2];
    return std::nullopt;
  }
  // Other buses, and USB ids lacking either VID or PID, yield no serial number.
  if (bus != "USB" || !UsbIdsOf(parts[1])) return std::nullopt;
  const std::string& last = parts[2];
  if (last.empty() || last.find('&') != std::string::npos) return std::nullopt;  // made up by Windows
  return last;
}

std::optional<unsigned> ComNumberInFriendlyName(const std::string& friendlyName) {
  // Takes the last ")" and the nearest "(" before it, so "Port (A) (COM3)" gives "COM3";
  // ComPortNumber then turns away anything that is not a valid COMn.
  const std::size_t close = friendlyName.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  const std::size_t open = friendlyName.rfind('(', close);
  if (open == std::string::npos) return std::nullopt;
  return ComPortNumber(friendlyName.substr(open + 1, close - open - 1));
}

// Walks both names together. For "COM2" against "COM10" the letters match, then the runs "2" and
// "10" differ in length, 1 against 2, so COM2 comes first.
bool PortNameBefore(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (digitA && digitB) {
      // Compare the runs' values: without leading zeros, the longer run is the larger number.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      // With zeros skipped, "007" and "7" are both one-digit runs, compare equal, and the walk
      // goes on after them.
      if (endA - i != endB - j) return endA - i < endB - j;
      const int order = a.compare(i, endA - i, b, j, endB - j);
      if (order != 0) return order < 0;
      i = endA;
      j = endB;
      continue;
    }
    const int x = std::toupper(static_cast<unsigned char>(a[i]));
    const int y = std::toupper(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  // When one name runs out first, the one with fewer characters left sorts first, so "COM" comes
  // before "COM1".
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // the same but for case or zeros: any fixed order
}

namespace {

// "com3" -> "COM3" (the form Windows shows); any other name as it stands.
std::string ListedName(const std::string& name) {
  // ComPortNumber turns away leading zeros, so "com03" is kept as it stands rather than becoming
  // "COM3".
  if (const std::optional<unsigned> number = ComPortNumber(name)) return "COM" + std::to_string(*number);
  return name;
}

// The name under which a SetupAPI device is listed: its PortName value, else the "(COMn)" of its
// friendly name; empty when it has neither.
std::string DeviceName(const ComDeviceRecord& device) {
  if (!device.portName.empty()) return ListedName(device.portName);
  if (const std::optional<unsigned> number = ComNumberInFriendlyName(device.friendlyName))
    return "COM" + std::to_string(*number);
  return {};
}

}  // namespace

std::vector<ComPortEntry> ListComPorts(ComPortListSystem& system) {
  std::vector<ComPortEntry> ports;
  // A linear search with SameDeviceName, so "com3", "COM3" and "\\.\COM3" count as one name.
  const auto listed = [&ports](const std::string& name) {
    return std::any_of(ports.begin(), ports.end(), [&](const ComPortEntry& port) { return SameDeviceName(port.name, name); });
  };
  std::vector<ComDeviceRecord> devices;
  try {
    devices = system.ComPortDevices();
  } catch (const std::exception&) {
    // The registry's map below still names the ports.
  }
  for (const ComDeviceRecord& device : devices) {
    const std::string name = DeviceName(device);
    // A device with no name, or whose name an earlier record took, is skipped.
    if (name.empty() || listed(name)) continue;
    ComPortEntry entry;
    entry.name = name;
    entry.description = device.friendlyName.empty() ? "COM port" : device.friendlyName;
    std::optional<UsbIds> ids = UsbIdsOf(device.hardwareId);
    // Falls back to the instance id; HexAfter searches anywhere, so FTDI's
    // "FTDIBUS\VID_0403+PID_6001+..." also yields both ids.
    if (!ids) ids = UsbIdsOf(device.instanceId);
    if (ids) {
      entry.vendorId = ids->vendorId;
      entry.productId = ids->productId;
    }
    entry.serialNumber = SerialNumberOf(device.instanceId).value_or("");
    entry.instanceId = device.instanceId;
    ports.push_back(entry);
  }
  // Map entries only add names SetupAPI did not give, and carry no USB ids, serial number or
  // instance id.
  for (const SerialCommEntry& mapped : system.SerialCommMap()) {
    const std::string name = ListedName(mapped.name);
    if (name.empty() || listed(name)) continue;
    ComPortEntry entry;
    entry.name = name;
    entry.description = mapped.device.empty() ? "COM port" : "serial port " + mapped.device;
    ports.push_back(entry);
  }
  std::stable_sort(ports.begin(), ports.end(),
                   [](const ComPortEntry& a, const ComPortEntry& b) { return PortNameBefore(a.name, b.name); });
  return ports;
}
