#pragma once
// Which device the Windows device opens for a port name: the name as typed in the device
// namespace, "\\.\NAME" ("COM5" -> "\\.\COM5", so that numbers above 9 work too; "CNCA0", the name
// a virtual null-modem driver gives its port, -> "\\.\CNCA0"). A name typed as a device path
// ("\\.\COM5", "\\?\...") is opened as it stands. The COM numbers matter only to the port list's
// order and to finding a returning adapter.
#include <optional>
#include <string>

inline constexpr unsigned kLastComNumber = 256;

// The n of "COMn" for 1 <= n <= 256 written without leading zeros; none for any other name.
std::optional<unsigned> ComPortNumber(const std::string& portName);

// The device path CreateFile opens for a port name; none for an empty name.
std::optional<std::string> ComPortPath(const std::string& portName);

// The name without a typed "\\.\" or "\\?\" in front: "\\.\CNCA0" -> "CNCA0".
std::string DeviceNameOf(const std::string& portName);

// True when two names stand for the same device: equal but for letter case, after DeviceNameOf
// ("\\.\com3" and "COM3").
bool SameDeviceName(const std::string& a, const std::string& b);
