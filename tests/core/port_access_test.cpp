// Ports this user may not open are told apart from missing ones, with the remedy. The real
// check as an unprivileged user runs in tests/shell/port_permission_test.sh.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ports/port_access.h"
#include "temp_dir.h"

namespace {
// With group read and write in the mode, the text names the device's group and the command that
// adds the user to it.
TEST(PortAccess, GroupDeviceNamesTheGroupToJoin) {
  const std::string text = NoAccessText("root", "dialout", S_IFCHR | 0660);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Нет прав: открывать этот порт могут только члены группы dialout.");
  EXPECT_NE(text.find("sudo usermod -aG dialout $USER"), std::string::npos) << text;
  EXPECT_NE(text.find("выйдите из сеанса и войдите снова"), std::string::npos) << text;
  // Mode 0660 without the character-device type bits still gets the group remedy, now naming uucp.
  EXPECT_NE(NoAccessText("root", "uucp", 0660).find("sudo usermod -aG uucp $USER"), std::string::npos);
}

TEST(PortAccess, OwnerOnlyDeviceNeedsAGroupFirst) {
  // With mode 0600 and group root only the owner may open it, so the remedy is a udev rule and
  // then joining dialout. Joining root is never offered.
  const std::string text = NoAccessText("root", "root", S_IFCHR | 0600);
  EXPECT_NE(text.find("может только root (права 0600)"), std::string::npos) << text;
  EXPECT_NE(text.find("правило udev"), std::string::npos) << text;
  EXPECT_NE(text.find("sudo usermod -aG dialout $USER"), std::string::npos) << text;
  EXPECT_EQ(text.find("usermod -aG root"), std::string::npos) << "joining root is no remedy";
}

TEST(PortAccess, MissingPortsSimAndOpenableDevicesAreNotMarked) {
  TempDir temp;
  // The three entries are the simulation name, a path inside the empty temp directory and a device
  // anyone may open; none of them should be marked.
  std::vector<PortSuggestion> ports{{"SIM", "имитация шлагбаума"},
                                    {temp.Path() + "/ttyGONE", "missing"},
                                    {"/dev/null", "readable and writable by everyone"}};
  MarkPortsWithoutAccess(ports);
  for (const PortSuggestion& port : ports) EXPECT_EQ(port.noAccess, "") << port.name;
  // The description is left as given, so marking only fills noAccess.
  EXPECT_EQ(ports[0].description, "имитация шлагбаума");
}
}  // namespace
