#pragma once
// The serial ports this Windows machine has, for the port list: what SetupAPI says of each device
// of the COM port interface class (its friendly name such as "USB Serial Port (COM3)", hardware id
// "USB\VID_0403&PID_6001&REV_0600", instance id "USB\VID_0403&PID_6001\A10K3JQB" and its "PortName"
// value), with the registry's HARDWARE\DEVICEMAP\SERIALCOMM map for ports SetupAPI does not list
// (Wine's; virtual null-modem drivers, whose ports are not in that class and have names of their
// own, such as "CNCA0"). Behind a small seam so that the parsing is tested everywhere; the
// real side (com_port_list_system.cpp) is Windows only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One device of the COM port interface class, as SetupAPI gives it (empty where it has nothing).
struct ComDeviceRecord {
  std::string friendlyName;  // SPDRP_FRIENDLYNAME
  std::string hardwareId;    // the first of SPDRP_HARDWAREID
  std::string instanceId;    // SetupDiGetDeviceInstanceId
  std::string portName;      // the device key's "PortName" value
};

// One value of the SERIALCOMM map: the driver's device ("\Device\com0com10") and the port's name
// ("CNCA0", "COM3").
struct SerialCommEntry {
  std::string device;
  std::string name;
};

class ComPortListSystem {
 public:
  virtual ~ComPortListSystem() = default;
  // The present devices of GUID_DEVINTERFACE_COMPORT; throws std::runtime_error when SetupAPI fails.
  virtual std::vector<ComDeviceRecord> ComPortDevices() = 0;
  // Every value of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM; empty when none.
  virtual std::vector<SerialCommEntry> SerialCommMap() = 0;
};

// The real SetupAPI and registry; Windows only.
std::shared_ptr<ComPortListSystem> RealComPortListSystem();

struct UsbIds {
  std::string vendorId;   // "0403", upper case as Windows writes it
  std::string productId;  // "6001"
};

// VID_xxxx and PID_xxxx of a hardware or instance id ("USB\VID_0403&PID_6001&REV_0600",
// "FTDIBUS\VID_0403+PID_6001+A10K3JQBA\0000"); none for ids without both.
std::optional<UsbIds> UsbIdsOf(const std::string& deviceId);

// The adapter's serial number from a USB instance id: its last part when Windows took it from the
// device ("USB\VID_0403&PID_6001\A10K3JQB"), none when Windows made it up because the device has
// no serial number (such parts hold "&": "USB\VID_1A86&PID_7523\5&2C8E6F3A&0&2"). FTDI's own
// driver puts it after the ids: "FTDIBUS\VID_0403+PID_6001+A10K3JQBA\0000" (the last letter is the
// port of the chip, kept: the same for the same port).
std::optional<std::string> SerialNumberOf(const std::string& instanceId);

// The COM number in a friendly name's last "(COMn)": "USB Serial Port (COM3)" -> 3.
std::optional<unsigned> ComNumberInFriendlyName(const std::string& friendlyName);

struct ComPortEntry {
  std::string name;         // "COM3", "CNCA0"
  std::string description;  // "USB Serial Port (COM3)", "serial port \Device\com0com10", or
                            // "COM port" when nothing better is known
  std::string vendorId;
  std::string productId;
  std::string serialNumber;
  std::string instanceId;  // identifies the USB place of an adapter without a serial number
};

// Every port once (names compared without regard to letter case), in the order of their names
// with numbers by value (CNCA0, CNCA2, CNCA10, CNCB0, COM2, COM10): SetupAPI's devices, then the
// names only the registry's map knows. Throws nothing: a failing SetupAPI leaves the registry's
// names.
std::vector<ComPortEntry> ListComPorts(ComPortListSystem& system);

// The order of that list: letters without regard to case, runs of digits by their value.
bool PortNameBefore(const std::string& a, const std::string& b);
