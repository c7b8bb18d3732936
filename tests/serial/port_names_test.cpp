/*
 * Checks the mapping from operator-facing port names to device paths and which names select the
 * simulated barrier.
 */
#include "serial/port_names.h"

#include <gtest/gtest.h>

// COMn becomes /dev/ttyS(n-1) in any letter case; COM0, COM1a and a bare COM are not COM numbers
// and only get the /dev/ prefix, and an empty name stays empty.
TEST(PortNames, MapToDevices) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},         {"COM2", "/dev/ttyS1"},      {"COM12", "/dev/ttyS11"},
      {"com3", "/dev/ttyS2"},         {"ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/4", "/dev/pts/4"},
      {"serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
      {"COM0", "/dev/COM0"},          {"COM1a", "/dev/COM1a"},     {"COM", "/dev/COM"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DevicePathForPortName(c.name), c.path) << c.name;
}

TEST(PortNames, SimIsTheSimulatedBarrier) {
  EXPECT_TRUE(IsSimulatedPortName("SIM"));
  EXPECT_TRUE(IsSimulatedPortName("sim"));
  EXPECT_FALSE(IsSimulatedPortName("SIM1"));
  EXPECT_FALSE(IsSimulatedPortName("/dev/SIM"));
  EXPECT_FALSE(IsSimulatedPortName(""));
}
