/*
 * Runs FindSerialPorts against a fake device tree built in a temporary directory, with DeviceRoots
 * pointing it there instead of the real /dev and /sys/class/tty. The fixture's constructor builds
 * the tree once per test. Tty entries get device symlinks into a sysfs-like devices tree, whose
 * USB directories hold product and manufacturer files, plus one by-id link. The tests then compare
 * the order, names and descriptions of the returned ports, and check that missing directories
 * leave only the simulation.
 */
#include "port_discovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A small /dev and /sys/class/tty laid out as the kernel does for one FTDI adapter, one CDC-ACM
// device and two 8250 names of which only one has a UART.
class PortDiscoveryTest : public ::testing::Test {
 protected:
  PortDiscoveryTest() {
    root_ = temp_.Path();
    roots_.dev = root_ + "/dev";
    roots_.sysClassTty = root_ + "/sys/class/tty";
    // The ttyUSB0 device link points two levels below this USB directory, and the ttyACM0 link
    // points one level below its own. Product names are still expected for both.
    const fs::path usb = root_ + "/sys/devices/usb1/1-1";
    Write(usb / "product", "FT232R USB UART");
    Write(usb / "manufacturer", "FTDI");
    fs::create_directories(usb / "1-1:1.0/ttyUSB0");
    const fs::path acm = root_ + "/sys/devices/usb1/1-2";
    Write(acm / "product", "Pico");
    fs::create_directories(acm / "1-2:1.0");
    fs::create_directories(roots_.sysClassTty);
    Tty("ttyUSB0", usb / "1-1:1.0/ttyUSB0");
    Tty("ttyACM0", acm / "1-2:1.0");
    Tty("ttyS1", root_ + "/sys/devices/serial8250/s1");
    // ttyS1 has type 4 and ttyS10 has type 0; only ttyS1 is expected in the list.
    Write(fs::path(roots_.sysClassTty) / "ttyS1/type", "4");
    Tty("ttyS10", root_ + "/sys/devices/serial8250/s10");
    Write(fs::path(roots_.sysClassTty) / "ttyS10/type", "0");
    fs::create_directories(roots_.dev + "/serial/by-id");
    // The link is relative, so ../../ttyUSB0 from dev/serial/by-id resolves to dev/ttyUSB0.
    fs::create_symlink("../../ttyUSB0", roots_.dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
  }

  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // A newline is appended as sysfs files end in one, so the expected descriptions show it is
    // dropped.
    std::ofstream(file) << text << "\n";
  }
  void Tty(const std::string& name, const fs::path& device) {
    fs::create_directories(fs::path(roots_.sysClassTty) / name);
    fs::create_directories(device);
    fs::create_symlink(device, fs::path(roots_.sysClassTty) / name / "device");
  }

  TempDir temp_;
  std::string root_;
  DeviceRoots roots_;
};

TEST_F(PortDiscoveryTest, ListsSimulationByIdUsbAcmAndRealUartsWithProductNames) {
  const auto ports = FindSerialPorts(roots_);
  std::vector<std::pair<std::string, std::string>> got;
  // Keeping only the last path component makes the expectations independent of the temp path. For
  // "SIM", rfind returns npos, and npos + 1 wraps to 0, so the whole name is kept.
  for (const auto& p : ports) got.push_back({p.name.substr(p.name.rfind('/') + 1), p.description});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SIM", "simulated barrier"},
      {"usb-FTDI_FT232R_A1-if00-port0", "FT232R USB UART (FTDI), ttyUSB0"},
      {"ttyUSB0", "FT232R USB UART (FTDI)"},
      {"ttyACM0", "Pico"},
      {"ttyS1", "on-board serial port COM2"},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ports[2].name, roots_.dev + "/ttyUSB0");
}

TEST(PortDiscoveryEmptyTest, MissingDirectoriesGiveOnlyTheSimulation) {
  // Neither path exists, yet the simulated port is still returned.
  DeviceRoots roots{"/nonexistent/dev", "/nonexistent/sys"};
  const auto ports = FindSerialPorts(roots);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "SIM");
}

}  // namespace
