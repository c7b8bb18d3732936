/*
 * First checks the scheme, ignoring letter case, then splits the rest into host and port. A part
 * in brackets must be an IPv6 literal; otherwise the last colon separates a plain host from the
 * port. The port must be 1 to 65535, written in at most five digits, with nothing after it.
 */
#include "serial/network/network_port_name.h"

#include <cctype>
#include <cstring>

namespace {

bool StartsWithIgnoringCase(const std::string& text, const char* lowerCasePrefix) {
  const std::size_t n = std::strlen(lowerCasePrefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != lowerCasePrefix[i]) return false;
  return true;
}

std::optional<std::uint16_t> PortNumber(const std::string& digits) {
  // Five digits at most keeps `number` below 100000, so the loop cannot overflow. "70000" passes
  // this length check and is refused by the range check below.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned long number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  if (number == 0 || number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

bool PlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    // Letters, digits, dots, hyphens and underscores: host names and IPv4 addresses.
    if (!std::isalnum(u) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

// The characters alone would also let a plain name through, so at least one colon is required.
// "fe80::1%eth0" passes; "localhost" does not.
bool Ipv6Literal(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    // Hex digits, colons, dots (an embedded IPv4 address) and a zone ("%eth0").
    if (!std::isalnum(u) && c != ':' && c != '.' && c != '%') return false;
  }
  return host.find(':') != std::string::npos;
}

}  // namespace

bool IsNetworkPortName(const std::string& portName) { return StartsWithIgnoringCase(portName, kNetworkPortScheme); }

std::optional<NetworkPortAddress> ParseNetworkPortName(const std::string& portName) {
  if (!IsNetworkPortName(portName)) return std::nullopt;
  const std::string rest = portName.substr(std::strlen(kNetworkPortScheme));
  NetworkPortAddress address;
  std::string portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    address.host = rest.substr(1, close - 1);
    if (!Ipv6Literal(address.host)) return std::nullopt;
    portText = rest.substr(close + 2);
  } else {
    // rfind takes the last colon. In "host:12:34" the host part becomes "host:12", which PlainHost
    // refuses.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    address.host = rest.substr(0, colon);
    if (!PlainHost(address.host)) return std::nullopt;  // also refuses an unbracketed IPv6 address
    portText = rest.substr(colon + 1);
  }
  // An empty port ("host:") fails here, and so does anything after the digits, such as "2217/x".
  const auto port = PortNumber(portText);
  if (!port) return std::nullopt;
  address.port = *port;
  return address;
}
