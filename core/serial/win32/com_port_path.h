#pragma once
// Which port names the Windows device opens: "COM1" to "COM256" (any letter case), opened as the
// device path "\\.\COMn" so that numbers above 9 work too.
#include <optional>
#include <string>

inline constexpr unsigned kLastComNumber = 256;

// The n of "COMn" for 1 <= n <= 256 written without leading zeros; none for any other name.
std::optional<unsigned> ComPortNumber(const std::string& portName);

// "\\.\COMn" for such a name; none for any other.
std::optional<std::string> ComPortPath(const std::string& portName);
