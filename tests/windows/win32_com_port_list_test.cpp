// The Windows port list over the real SetupAPI and registry (under Wine: its registry's map of the
// serial ports it linked at start). What the machine has is not known here; the form is.
#include <gtest/gtest.h>

#include "ports/win32/com_port_suggestions.h"
#include "serial/win32/com_port_path.h"

namespace {

TEST(Win32ComPortList, SimFirstThenComPortsOnceInNumberOrder) {
  const std::vector<PortSuggestion> ports = FindComPortSuggestions();
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports[0].name, "SIM");
  unsigned last = 0;
  for (std::size_t i = 1; i < ports.size(); ++i) {
    const std::optional<unsigned> number = ComPortNumber(ports[i].name);
    ASSERT_TRUE(number) << ports[i].name;
    EXPECT_GT(*number, last) << ports[i].name;
    last = *number;
    EXPECT_FALSE(ports[i].description.empty()) << ports[i].name;
  }
}

}  // namespace
