/*
 * Lists the ports offered to the user. The simulated barrier always comes first, then each
 * /dev/serial/by-id link, then the ttyUSB and ttyACM names, then the ttyS names backed by a UART.
 * USB entries are described from the sysfs product and manufacturer files. Both roots come from
 * DeviceRoots, so other directory trees can stand in for /dev and /sys/class/tty.
 */
#include "port_discovery.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Returns an empty line when the file is missing or unreadable.
std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB device above a tty's interface carries "manufacturer" and "product".
std::string UsbProductOf(const DeviceRoots& roots, const std::string& ttyName) {
  std::error_code ec;
  // canonical resolves the device link into the real sysfs tree; a tty with no device link gives
  // no product.
  fs::path dir = fs::canonical(fs::path(roots.sysClassTty) / ttyName / "device", ec);
  if (ec) return {};
  // The first directory with a product file wins, checking at most four levels upward and stopping
  // at the root.
  for (int level = 0; level < 4 && !dir.empty() && dir != dir.root_path(); ++level, dir = dir.parent_path()) {
    const std::string product = ReadFirstLine(dir / "product");
    if (product.empty()) continue;
    const std::string maker = ReadFirstLine(dir / "manufacturer");
    return maker.empty() ? product : product + " (" + maker + ")";
  }
  return {};
}

std::vector<std::string> SortedNames(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing directory or an iteration error ends the loop and keeps the names read so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (prefix.empty() || name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  // ttyS2 before ttyS10.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // A shorter name sorts first, so ttyS2 (5 characters) comes before ttyS10 (6); equal lengths
    // sort as text.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

}  // namespace

std::vector<PortSuggestion> FindSerialPorts(const DeviceRoots& roots) {
  std::vector<PortSuggestion> found{{"SIM", "simulated barrier"}};

  const fs::path byId = fs::path(roots.dev) / "serial" / "by-id";
  for (const auto& link : SortedNames(byId, "")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(byId / link, ec);
    // The link target's last component is the tty name; an unreadable link leaves it empty.
    const std::string tty = ec ? std::string() : target.filename().string();
    const std::string product = tty.empty() ? std::string() : UsbProductOf(roots, tty);
    // The description is "product, tty", the bare tty name, or empty when the link could not be
    // read.
    found.push_back({(byId / link).string(), product.empty() ? tty : product + ", " + tty});
  }

  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    for (const auto& tty : SortedNames(roots.sysClassTty, prefix)) {
      const std::string product = UsbProductOf(roots, tty);
      found.push_back({(fs::path(roots.dev) / tty).string(), product.empty() ? "USB serial port" : product});
    }
  }

  for (const auto& tty : SortedNames(roots.sysClassTty, "ttyS")) {
    const std::string type = ReadFirstLine(fs::path(roots.sysClassTty) / tty / "type");
    if (type.empty() || type == "0") continue;  // no UART behind this name
    // The digits after the four characters of "ttyS", plus one: ttyS0 is shown as COM1.
    const int index = std::atoi(tty.c_str() + 4);
    found.push_back({(fs::path(roots.dev) / tty).string(), "on-board serial port COM" + std::to_string(index + 1)});
  }
  return found;
}
