// SetupAPI and the registry behind ComPortListSystem (compiled on Windows only).
#include <windows.h>

#include <setupapi.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/win32/windows_text.h"
#include "serial/win32/com_port_interface_guid.h"
#include "serial/win32/com_port_list.h"

namespace {

// A string property of a device; for a list (REG_MULTI_SZ) its first string.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  // One wchar_t less than the buffer is offered, so the last element stays zero and the text ends
  // even when the property fills the buffer; any failure, a property too large included, gives
  // empty.
  wchar_t buffer[1024] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(buffer),
                                         sizeof buffer - sizeof(wchar_t), nullptr))
    return {};
  return Utf8FromWide(buffer);  // stops at the first terminator
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t buffer[1024] = {};
  // 1023 of 1024 characters, for the same terminator.
  if (!SetupDiGetDeviceInstanceIdW(set, &device, buffer, 1023, nullptr)) return {};
  return Utf8FromWide(buffer);
}

std::string StringValue(HKEY key, const wchar_t* name) {
  wchar_t buffer[256] = {};
  DWORD type = 0;
  // The reserved terminator again. Values of any type but REG_SZ, REG_EXPAND_SZ among them, give
  // empty.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return Utf8FromWide(buffer);
}

std::string PortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  // SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE rather than null; the key is
  // closed once the value is read.
  const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  std::string name = StringValue(key, L"PortName");
  RegCloseKey(key);
  return name;
}

class RealComPortList final : public ComPortListSystem {
 public:
  std::vector<ComDeviceRecord> ComPortDevices() override {
    // DIGCF_PRESENT limits the set to attached devices; with DIGCF_DEVICEINTERFACE the GUID
    // selects devices exposing the COM port interface.
    const HDEVINFO set = SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) throw std::runtime_error(WindowsErrorText(GetLastError()));
    std::vector<ComDeviceRecord> devices;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Ends at the first index SetupDiEnumDeviceInfo rejects, which it does past the last device; a
    // property that cannot be read leaves that field empty, but the device is still kept.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
      ComDeviceRecord record;
      record.friendlyName = Property(set, device, SPDRP_FRIENDLYNAME);
      record.hardwareId = Property(set, device, SPDRP_HARDWAREID);
      record.instanceId = InstanceId(set, device);
      record.portName = PortName(set, device);
      devices.push_back(record);
    }
    SetupDiDestroyDeviceInfoList(set);
    return devices;
  }

  std::vector<SerialCommEntry> SerialCommMap() override {
    std::vector<SerialCommEntry> names;
    HKEY key = nullptr;
    // A missing map key gives an empty list, not an error.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
      return names;
    // Only ERROR_NO_MORE_ITEMS ends the loop; other errors and values not REG_SZ skip that index.
    // The lengths are reset on each pass because RegEnumValueW overwrites them.
    for (DWORD index = 0;; ++index) {
      wchar_t valueName[256] = {};
      DWORD nameLength = 255;
      wchar_t data[256] = {};
      DWORD type = 0;
      DWORD size = sizeof data - sizeof(wchar_t);
      const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &size);
      if (result == ERROR_NO_MORE_ITEMS) break;
      if (result == ERROR_SUCCESS && type == REG_SZ) names.push_back({Utf8FromWide(valueName), Utf8FromWide(data)});
    }
    RegCloseKey(key);
    return names;
  }
};

}  // namespace

std::shared_ptr<ComPortListSystem> RealComPortListSystem() { return std::make_shared<RealComPortList>(); }
