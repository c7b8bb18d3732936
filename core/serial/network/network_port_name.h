#pragma once
// Network serial ports are named "rfc2217://HOST:PORT", the form other serial tools use:
// HOST is a name or an IPv4 address, or an IPv6 address in brackets ("rfc2217://[::1]:2217").
// The scheme is matched in any letter case; nothing may follow the port number.
#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kNetworkPortScheme = "rfc2217://";

struct NetworkPortAddress {
  std::string host;  // without brackets
  std::uint16_t port = 0;
};

// True when the name starts with the scheme (whether or not the rest is valid).
bool IsNetworkPortName(const std::string& portName);
// The host and port of a well-formed name; nothing for anything else.
std::optional<NetworkPortAddress> ParseNetworkPortName(const std::string& portName);
