// The Windows port list over the real SetupAPI and registry (under Wine: its registry's map of the
// serial ports it linked at start). What the machine has is not known here; the form is. A virtual
// null-modem driver's port is entered in the map the way such a driver does, and is listed.
#include <gtest/gtest.h>

#include <windows.h>

#include "ports/win32/com_port_suggestions.h"
#include "serial/win32/com_port_list.h"

namespace {

TEST(Win32ComPortList, SimFirstThenPortsOnceInTheOrderOfTheirNames) {
  const std::vector<PortSuggestion> ports = FindComPortSuggestions();
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports[0].name, "SIM");
  for (std::size_t i = 1; i < ports.size(); ++i) {
    EXPECT_FALSE(ports[i].name.empty());
    if (i > 1) EXPECT_TRUE(PortNameBefore(ports[i - 1].name, ports[i].name)) << ports[i - 1].name << " " << ports[i].name;
    EXPECT_FALSE(ports[i].description.empty()) << ports[i].name;
  }
}

// The map's key is volatile on Windows and Wine alike (made anew at each start); the value is
// removed again all the same.
class SerialCommValue {
 public:
  SerialCommValue(const wchar_t* device, const wchar_t* name) : device_(device) {
    made_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_SET_VALUE, nullptr, &key_, nullptr) == ERROR_SUCCESS &&
            RegSetValueExW(key_, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                           static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~SerialCommValue() {
    if (made_) RegDeleteValueW(key_, device_);
    if (key_) RegCloseKey(key_);
  }
  bool Made() const { return made_; }

 private:
  const wchar_t* device_;
  HKEY key_ = nullptr;
  bool made_ = false;
};

TEST(Win32ComPortList, APortOfAVirtualNullModemDriverIsListedByItsName) {
  const SerialCommValue value(L"\\Device\\com0com10", L"CNCA0");
  if (!value.Made()) GTEST_SKIP() << "the SERIALCOMM map cannot be written here (no administrator rights)";
  bool listed = false;
  for (const PortSuggestion& port : FindComPortSuggestions())
    if (port.name == "CNCA0") {
      listed = true;
      EXPECT_EQ(port.description, "serial port \\Device\\com0com10");
    }
  EXPECT_TRUE(listed);
}

}  // namespace
