// The Windows port list from what SetupAPI and the registry say, over a stand-in for both: the
// ids an adapter is known by, the COM number of a friendly name, the order, the registry's names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_com_port_list.h"
#include "serial/win32/com_port_list.h"

namespace {

// UsbIdsOf pulls the vendor and product ids out of a hardware or instance id. Matching ignores
// case and the result comes back upper-cased: "vid_1a86" gives "1A86". Either "&" or "+" may
// separate the two parts. A two-digit vendor ("VID_04") gives no value, and so does an id with no
// PID part.
TEST(ComPortListTest, UsbIdsComeFromHardwareAndInstanceIds) {
  struct Case {
    const char* id;
    // An empty vendor marks a case that must give no value, and product is then not checked.
    const char* vendor;  // "": none
    const char* product;
  };
  for (const Case& c : std::vector<Case>{
           {"USB\\VID_0403&PID_6001&REV_0600", "0403", "6001"},
           {"usb\\vid_1a86&pid_7523", "1A86", "7523"},
           {"FTDIBUS\\VID_0403+PID_6001+A10K3JQBA\\0000", "0403", "6001"},
           {"ACPI\\PNP0501\\1", "", ""},
           {"USB\\VID_04&PID_6001", "", ""},
           {"USB\\VID_0403", "", ""},
       }) {
    const std::optional<UsbIds> ids = UsbIdsOf(c.id);
    // Only the first character is tested, so an empty vendor string picks the no-value branch.
    if (*c.vendor) {
      // ASSERT_TRUE ends the test at the first missing value, so the two dereferences below never
      // touch an empty optional.
      ASSERT_TRUE(ids) << c.id;
      EXPECT_EQ(ids->vendorId, c.vendor) << c.id;
      EXPECT_EQ(ids->productId, c.product) << c.id;
    } else {
      EXPECT_FALSE(ids) << c.id;
    }
  }
}

// SerialNumberOf keeps the part after the id only when the adapter supplied it. "A10K3JQB" after
// "VID_0403&PID_6001" is kept. A generated segment such as "5&2C8E6F3A&0&2" gives none, and so
// does an id with no third part or a root hub. In the "+" form the serial is the third "+" field,
// "A10K3JQBA", not the trailing "0000".
TEST(ComPortListTest, TheSerialNumberIsTheAdaptersOwnNeverOneWindowsMadeUp) {
  struct Case {
    const char* instanceId;
    const char* serial;  // "": none
  };
  for (const Case& c : std::vector<Case>{
           {"USB\\VID_0403&PID_6001\\A10K3JQB", "A10K3JQB"},
           {"USB\\VID_1A86&PID_7523\\5&2C8E6F3A&0&2", ""},
           {"FTDIBUS\\VID_0403+PID_6001+A10K3JQBA\\0000", "A10K3JQBA"},
           {"ACPI\\PNP0501\\1", ""},
           {"USB\\VID_0403&PID_6001", ""},
           {"USB\\ROOT_HUB30\\4&1234&0&0", ""},
       }) {
    // value_or("") folds "no serial" into the empty expected string, so each case needs just one
    // comparison.
    EXPECT_EQ(SerialNumberOf(c.instanceId).value_or(""), c.serial) << c.instanceId;
  }
}

// Only the last parenthesis counts: "(v2) (COM12)" gives 12. The accepted numbers run from 1 to
// 256.
TEST(ComPortListTest, TheComNumberIsTheFriendlyNamesLastParenthesis) {
  EXPECT_EQ(ComNumberInFriendlyName("USB Serial Port (COM3)"), 3u);
  EXPECT_EQ(ComNumberInFriendlyName("Prolific USB-to-Serial Comm Port (v2) (COM12)"), 12u);
  EXPECT_EQ(ComNumberInFriendlyName("Communications Port (COM256)"), 256u);
  // COM0 and COM257 fall outside that range and give no value. So do an empty name, a name with no
  // "(COMn)" group, an LPT port and "COM3" outside parentheses.
  for (const char* name : {"", "USB Serial Port", "Port (COM0)", "Port (COM257)", "Port (LPT1)", "Port COM3"})
    EXPECT_FALSE(ComNumberInFriendlyName(name)) << name;
}

// ListComPorts merges the device records with the registry's device-to-name map, one entry per
// name. COM10, COM1 and COM7 come from PortName values, and "Stale name (COM4)" is listed as COM7.
// With an empty PortName, the CH340 gets COM2 from its friendly name. "Nothing to go by" has no
// name at all and is dropped.
TEST(ComPortListTest, PortsComeOnceInNumberOrderWithWhatIsKnownOfThem) {
  FakeComPortList list;
  list.SetDevices({
      {"USB Serial Port (COM10)", "USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001\\A10K3JQB", "COM10"},
      {"USB-SERIAL CH340 (COM2)", "USB\\VID_1A86&PID_7523&REV_0264", "USB\\VID_1A86&PID_7523\\5&2C8E6F3A&0&2", ""},
      {"Communications Port (COM1)", "ACPI\\PNP0501", "ACPI\\PNP0501\\1", "COM1"},
      {"Stale name (COM4)", "", "ROOT\\PORTS\\0000", "COM7"},  // the PortName value wins
      {"Nothing to go by", "", "ROOT\\PORTS\\0001", ""},
  });
  // Registry rows pair a device path with a name. The row with an empty name adds nothing, while
  // the row with an empty path still yields COM30. COM1 and COM2 duplicate device entries and
  // collapse into them.
  list.SetSerialCommMap({{"\\Device\\Serial0", "COM1"},
                         {"\\Device\\Serial8", "COM9"},
                         {"\\Device\\VCP0", "COM2"},
                         {"\\Device\\Serial1", ""},
                         {"", "COM30"}});
  const std::vector<ComPortEntry> ports = ListComPorts(list);
  std::vector<std::string> names;
  for (const ComPortEntry& port : ports) names.push_back(port.name);
  // Numeric order puts COM2 before COM10: four names come from devices and COM9 and COM30 from the
  // registry alone.
  EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM7", "COM9", "COM10", "COM30"}));

  EXPECT_EQ(ports[0].description, "Communications Port (COM1)");
  // The on-board ACPI port has no USB ids, so vendorId stays empty.
  EXPECT_EQ(ports[0].vendorId, "");
  EXPECT_EQ(ports[1].vendorId, "1A86");
  EXPECT_EQ(ports[1].productId, "7523");
  EXPECT_EQ(ports[1].serialNumber, "") << "the CH340 has none";
  // The instance id is passed through whole even when no serial can be drawn from it.
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_1A86&PID_7523\\5&2C8E6F3A&0&2");
  // A port known only to the registry gets "serial port " followed by its device path as its
  // description.
  EXPECT_EQ(ports[3].description, "serial port \\Device\\Serial8") << "known only to the registry";
  // With no device path either, the description falls back to the fixed text "COM port".
  EXPECT_EQ(ports[5].description, "COM port") << "known only to the registry, without its device";
  EXPECT_EQ(ports[4].description, "USB Serial Port (COM10)");
  EXPECT_EQ(ports[4].serialNumber, "A10K3JQB");
}

// Virtual null-modem drivers name their ports otherwise (com0com: CNCA0 and CNCB0, in the registry's
// map only; others keep a PortName of their own); such names are listed as they are.
TEST(ComPortListTest, PortsOfAnyNameAreListedOnceInTheOrderOfTheirNames) {
  FakeComPortList list;
  list.SetDevices({
      {"USB Serial Port (COM10)", "USB\\VID_0403&PID_6001&REV_0600", "USB\\VID_0403&PID_6001\\A10K3JQB", "COM10"},
      {"Virtual Serial Port (VSP_A)", "", "ROOT\\VSPORT\\0000", "VSP_A"},
  });
  // Registry names of any form are listed, and they merge with devices regardless of case. "com2"
  // appears as "COM2", and "vsp_a" merges with the device named VSP_A. The com0com names exist
  // only in this map.
  list.SetSerialCommMap({{"\\Device\\com0com10", "CNCA0"},
                         {"\\Device\\com0com20", "CNCB0"},
                         {"\\Device\\com0com11", "CNCA10"},
                         {"\\Device\\com0com12", "CNCA2"},
                         {"\\Device\\VCP0", "COM10"},
                         {"\\Device\\Serial0", "com2"},
                         {"\\Device\\VSPort0", "vsp_a"}});
  const std::vector<ComPortEntry> ports = ListComPorts(list);
  std::vector<std::string> names;
  for (const ComPortEntry& port : ports) names.push_back(port.name);
  // Letters are compared case-insensitively and digit runs by value. So CNCA2 precedes CNCA10,
  // every CNC name precedes COM, and VSP_A comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"CNCA0", "CNCA2", "CNCA10", "CNCB0", "COM2", "COM10", "VSP_A"}));
  // CNCA0 is known only to the registry, so its description is built from the device path.
  EXPECT_EQ(ports[0].description, "serial port \\Device\\com0com10");
  // For a merged port the device's friendly name is used as the description, not a registry-built
  // one.
  EXPECT_EQ(ports[6].description, "Virtual Serial Port (VSP_A)");
}

// PortNameBefore compares letter runs ignoring case and digit runs by numeric value. "COM007"
// precedes "COM10" because 7 < 10. "COM1" precedes "COM1A" as its prefix. "A1B2" precedes "A1B10"
// because the second digit runs compare 2 < 10.
TEST(ComPortListTest, NamesSortByLettersWhateverTheCaseAndByTheValueOfTheirNumbers) {
  struct Case {
    const char* before;
    const char* after;
  };
  for (const Case& c : std::vector<Case>{{"COM2", "COM10"},
                                         {"CNCA9", "CNCA10"},
                                         {"CNCA10", "CNCB0"},
                                         {"cnca1", "CNCB0"},
                                         {"CNCB0", "COM1"},
                                         {"COM1", "COM1A"},
                                         {"COM007", "COM10"},
                                         {"A1B2", "A1B10"}}) {
    // Each pair is checked both ways, so the relation must be asymmetric for every case.
    EXPECT_TRUE(PortNameBefore(c.before, c.after)) << c.before << " before " << c.after;
    EXPECT_FALSE(PortNameBefore(c.after, c.before)) << c.after << " after " << c.before;
  }
  // A name is not before itself, as the strict ordering a sort needs requires.
  EXPECT_FALSE(PortNameBefore("COM3", "COM3"));
}

// When the device enumeration fails, the registry's ports are still listed, and sorted: COM3 was
// given first but comes second.
TEST(ComPortListTest, WithoutSetupApiTheRegistrysNamesRemain) {
  FakeComPortList list;
  list.FailSetupApi();
  list.SetSerialCommMap({{"\\Device\\Serial2", "COM3"}, {"\\Device\\Serial0", "COM1"}});
  const std::vector<ComPortEntry> ports = ListComPorts(list);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "COM1");
  EXPECT_EQ(ports[1].name, "COM3");
}

}  // namespace
