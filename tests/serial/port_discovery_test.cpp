// The port list from udev: the same descriptions with and without the udev daemon.
#include "ports/port_discovery.h"

#include <gtest/gtest.h>

#include "fake_udev_system.h"

namespace {

// Keeps only name and description of each suggestion, so the expected lists below can be compared
// whole.
std::vector<std::pair<std::string, std::string>> NamesAndDescriptions(const std::vector<PortSuggestion>& ports) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& p : ports) got.push_back({p.name, p.description});
  return got;
}

// One FTDI adapter, one CDC-ACM device, two 8250 names of which only one has a UART, a
// pseudo-terminal-like tty that is none of these.
FakeUdevSystem Machine(bool daemonRuns) {
  FakeUdevSystem udev;
  // A reference into the fake's shared state: assigning it below is what the discovery code will
  // enumerate.
  auto& ttys = udev.State()->ttys;
  UdevTty ftdi = UsbTty("ttyUSB0", "A1", "1-1");
  UdevTty acm = UsbTty("ttyACM0", "", "1-2", "Pico", "");
  UdevTty s10;
  s10.sysName = "ttyS10";
  s10.devNode = "/dev/ttyS10";
  // The two 8250 names differ only in uart type: ttyS10 with "0" never appears in the results,
  // while ttyS1 with "4" does.
  s10.uartType = "0";
  UdevTty s1;
  s1.sysName = "ttyS1";
  s1.devNode = "/dev/ttyS1";
  s1.uartType = "4";
  UdevTty console;
  console.sysName = "tty1";
  console.devNode = "/dev/tty1";
  // Only the daemon creates the by-id and by-path links. The by-id link shows up as an extra entry
  // before the kernel name, with the tty name added to its description; the by-path link does not.
  if (daemonRuns) ftdi.links = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
                                "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"};
  // Listed out of order on purpose: the results come out as simulation, links, USB, ACM, then the
  // built-in ports, so the discovery does the sorting.
  ttys = {s10, acm, console, ftdi, s1};
  return udev;
}

TEST(PortDiscoveryTest, ListsSimulationByIdUsbAcmAndRealUartsWithProductNames) {
  FakeUdevSystem udev = Machine(true);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SIM", "имитация шлагбаума"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", "FT232R USB UART (FTDI), ttyUSB0"},
      {"/dev/ttyUSB0", "FT232R USB UART (FTDI)"},
      {"/dev/ttyACM0", "Pico"},
      {"/dev/ttyS1", "встроенный COM-порт COM2"},
  };
  // tty1 has neither USB parents nor a uart type, so it is left out.
  EXPECT_EQ(NamesAndDescriptions(FindSerialPorts(udev)), expected);
}

TEST(PortDiscoveryTest, WithoutTheDaemonTheKernelsAttributesDescribeTheSamePorts) {
  FakeUdevSystem udev = Machine(false);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SIM", "имитация шлагбаума"},
      {"/dev/ttyUSB0", "FT232R USB UART (FTDI)"},
      {"/dev/ttyACM0", "Pico"},
      {"/dev/ttyS1", "встроенный COM-порт COM2"},
  };
  EXPECT_EQ(NamesAndDescriptions(FindSerialPorts(udev)), expected);
}

TEST(PortDiscoveryTest, TheDaemonsDatabaseNamesFillInWhereSysfsHasNone) {
  FakeUdevSystem udev;
  UdevTty tty = UsbTty("ttyUSB3", "", "2-1", "", "");
  // With empty sysfs product and vendor, the daemon's database names give the description in the
  // form "model (vendor)".
  tty.properties = {{"ID_MODEL_FROM_DATABASE", "PL2303 Serial Port"}, {"ID_VENDOR_FROM_DATABASE", "Prolific"}};
  udev.State()->ttys = {tty};
  // back() is used because the simulation entry always comes first.
  EXPECT_EQ(FindSerialPorts(udev).back().description, "PL2303 Serial Port (Prolific)");
}

// The simulated port is listed even when the machine has no ttys at all.
TEST(PortDiscoveryTest, NoTtysGiveOnlyTheSimulation) {
  FakeUdevSystem udev;
  const auto ports = FindSerialPorts(udev);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].name, "SIM");
}

}  // namespace
