/*
 * Builds the ordered port suggestions from the ttys udev lists. The ttys are sorted once by system
 * name and each later pass keeps that order; a tty with several by-id links is offered once per
 * link, and the same adapter also appears again under its node.
 */
#include "ports/port_discovery.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kByIdPrefix = "/dev/serial/by-id/";

// ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
  // Shorter names sort first and names of equal length compare as text, which orders trailing
  // numbers correctly when the prefixes match.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// "FT232R USB UART (FTDI)", from sysfs, or from the daemon's database names when sysfs has none.
std::string ProductOf(const UdevTty& tty) {
  std::string product = tty.usbProduct;
  std::string maker = tty.usbManufacturer;
  if (product.empty()) product = tty.Property("ID_MODEL_FROM_DATABASE");
  if (maker.empty()) maker = tty.Property("ID_VENDOR_FROM_DATABASE");
  // Without a product name the maker alone is not shown, and the caller falls back to the system
  // name or a generic description.
  if (product.empty()) return {};
  return maker.empty() ? product : product + " (" + maker + ")";
}

}  // namespace

std::vector<PortSuggestion> FindSerialPorts(UdevSystem& udev) {
  std::vector<UdevTty> ttys = udev.ListTtys();
  std::sort(ttys.begin(), ttys.end(), [](const UdevTty& a, const UdevTty& b) { return NaturalLess(a.sysName, b.sysName); });

  std::vector<PortSuggestion> found{{"SIM", "имитация шлагбаума"}};

  std::vector<PortSuggestion> byId;
  for (const UdevTty& tty : ttys) {
    for (const std::string& link : tty.links) {
      if (!StartsWith(link, kByIdPrefix)) continue;
      const std::string product = ProductOf(tty);
      byId.push_back({link, product.empty() ? tty.sysName : product + ", " + tty.sysName});
    }
  }
  std::sort(byId.begin(), byId.end(), [](const PortSuggestion& a, const PortSuggestion& b) { return a.name < b.name; });
  found.insert(found.end(), byId.begin(), byId.end());

  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    for (const UdevTty& tty : ttys) {
      if (!StartsWith(tty.sysName, prefix)) continue;
      const std::string product = ProductOf(tty);
      found.push_back({tty.devNode, product.empty() ? "USB-адаптер COM-порта" : product});
    }
  }

  for (const UdevTty& tty : ttys) {
    if (!StartsWith(tty.sysName, "ttyS") || tty.uartType.empty() || tty.uartType == "0") continue;
    // The number after "ttyS" counts from zero while COM ports count from one: ttyS0 is offered as
    // COM1.
    const int index = std::atoi(tty.sysName.c_str() + 4);
    found.push_back({tty.devNode, "встроенный COM-порт COM" + std::to_string(index + 1)});
  }
  return found;
}
