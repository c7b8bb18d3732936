/*
 * Presents tty devices through libudev as plain UdevTty values: a listing, a lookup by device
 * node, and a monitor of tty events. Every path builds its udev_device, copies what is needed
 * through Describe, then drops its own reference, so no libudev object reaches the caller.
 * LibudevSystem holds one udev context from construction to destruction, and each enumeration,
 * lookup and monitor is made from it.
 */
#include "libudev_system.h"

#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// libudev returns null for a missing value; this turns it into an empty string, so an absent
// attribute reads as "".
std::string Text(const char* value) { return value ? value : ""; }

// Everything the program uses of one tty; the USB part from the parent devices' sysfs
// attributes, which are there with or without the daemon.
UdevTty Describe(udev_device* device) {
  UdevTty tty;
  tty.sysName = Text(udev_device_get_sysname(device));
  tty.devNode = Text(udev_device_get_devnode(device));
  tty.sysPath = Text(udev_device_get_syspath(device));
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_device_get_devlinks_list_entry(device)) {
    tty.links.push_back(Text(udev_list_entry_get_name(entry)));
  }
  udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
    const std::string key = Text(udev_list_entry_get_name(entry));
    // rfind from position 0 is a prefix test: "ID_VENDOR" is kept, "DEVNAME" is dropped.
    if (key.rfind("ID_", 0) == 0) tty.properties[key] = Text(udev_list_entry_get_value(entry));
  }
  // Only names starting with ttyS get the sysfs "type" attribute read; other ttys leave uartType
  // empty.
  if (tty.sysName.rfind("ttyS", 0) == 0) tty.uartType = Text(udev_device_get_sysattr_value(device, "type"));

  // Parents are owned by the child: not unreferenced here.
  udev_device* interface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
  // Both lookups walk up from the tty. A tty that is not on USB gets null from both, and its USB
  // fields stay empty.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
  if (usb) {
    tty.usbSysName = Text(udev_device_get_sysname(usb));
    tty.usbVendorId = Text(udev_device_get_sysattr_value(usb, "idVendor"));
    tty.usbProductId = Text(udev_device_get_sysattr_value(usb, "idProduct"));
    tty.usbSerial = Text(udev_device_get_sysattr_value(usb, "serial"));
    tty.usbManufacturer = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
    tty.usbProduct = Text(udev_device_get_sysattr_value(usb, "product"));
  }
  if (interface) {
    // "1-1.2:1.0": the part after the colon is configuration and interface.
    const std::string name = Text(udev_device_get_sysname(interface));
    const auto colon = name.find(':');
    // For "1-1.2:1.0" this keeps "1.0". A name without a colon leaves usbInterface empty.
    if (colon != std::string::npos) tty.usbInterface = name.substr(colon + 1);
  }
  return tty;
}

class LibudevMonitor final : public UdevTtyMonitor {
 public:
  LibudevMonitor(udev* context, const char* source) : monitor_(udev_monitor_new_from_netlink(context, source)) {
    if (!monitor_) throw std::runtime_error(std::string("udev monitor (") + source + "): " + std::strerror(errno));
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
      // The monitor is released here because a constructor that throws never runs its destructor.
      udev_monitor_unref(monitor_);
      throw std::runtime_error(std::string("udev monitor (") + source + "): cannot receive events");
    }
    // The descriptor is cached, so Fd() answers without asking libudev again.
    fd_ = udev_monitor_get_fd(monitor_);
  }
  ~LibudevMonitor() override { udev_monitor_unref(monitor_); }

  int Fd() const override { return fd_; }

  std::optional<UdevTtyEvent> Receive() override {
    // The kernel source wakes for every uevent; what the tty filter drops comes back as null.
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) return std::nullopt;
    // The action and description are copied out before the device's reference is dropped.
    UdevTtyEvent event{Text(udev_device_get_action(device)), Describe(device)};
    udev_device_unref(device);
    return event;
  }

 private:
  udev_monitor* monitor_;
  int fd_ = -1;
};

}  // namespace

LibudevSystem::LibudevSystem() : udev_(udev_new()) {
  if (!udev_) throw std::runtime_error("udev_new failed");
}

LibudevSystem::~LibudevSystem() { udev_unref(udev_); }

// The daemon counts as running when its control path exists. No connection to it is tried.
bool LibudevSystem::DaemonRuns() { return access("/run/udev/control", F_OK) == 0; }

std::vector<UdevTty> LibudevSystem::ListTtys() {
  std::vector<UdevTty> ttys;
  udev_enumerate* enumerate = udev_enumerate_new(udev_);
  if (!enumerate) return ttys;
  udev_enumerate_add_match_subsystem(enumerate, "tty");
  udev_enumerate_scan_devices(enumerate);
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
    udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
    if (!device) continue;  // gone meanwhile
    // Only entries with a device node are kept. Other tty entries are skipped.
    if (udev_device_get_devnode(device)) ttys.push_back(Describe(device));
    udev_device_unref(device);
  }
  udev_enumerate_unref(enumerate);
  return ttys;
}

std::optional<UdevTty> LibudevSystem::TtyOfNode(const std::string& path) {
  struct stat info {};
  // A missing path or anything that is not a character device gives nullopt before udev is asked.
  // Otherwise the lookup uses st_rdev, the device number.
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  udev_device* device = udev_device_new_from_devnum(udev_, 'c', info.st_rdev);
  if (!device) return std::nullopt;
  UdevTty tty = Describe(device);
  udev_device_unref(device);
  return tty;
}

std::unique_ptr<UdevTtyMonitor> LibudevSystem::MonitorTtys() {
  // The source is chosen again on each call, so a daemon that starts or stops later changes what
  // the next monitor uses.
  return std::make_unique<LibudevMonitor>(udev_, DaemonRuns() ? "udev" : "kernel");
}
