// ReadInt against a second, independent statement of the integer grammar of settings values:
//   value   = *" " [sign] ( decimal / hex )
//   sign    = "+" / "-"
//   decimal = 1*DIGIT                               ; -2147483648 .. 2147483647
//   hex     = ( "$" / "x" / "X" / "0x" / "0X" ) 1*HEXDIG   ; up to FFFFFFFF, a 32-bit pattern,
//                                                          ; negated after "-"
// Anything else (a tab, a trailing blank, an empty value) gives the default. The oracle below is
// a state machine over character classes that keeps the digits as text and compares magnitudes
// as digit strings, so it shares no arithmetic with the parser it checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "settings/settings_list.h"

namespace {

enum class State { Blanks, AfterSign, LeadingZero, HexPrefix, Hex, Decimal };

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string WithoutLeadingZeros(const std::string& digits) {
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// a <= b for digit strings without leading zeros.
bool NotGreater(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a <= b;
}

// The value the grammar gives, or nothing for "use the default".
std::optional<std::int32_t> Expected(const std::string& text) {
  State state = State::Blanks;
  bool negative = false;
  std::string digits;
  for (const char c : text) {
    switch (state) {
      case State::Blanks:
        if (c == ' ') break;
        [[fallthrough]];
      case State::AfterSign:
        if (state == State::Blanks && (c == '+' || c == '-')) {
          negative = c == '-';
          state = State::AfterSign;
        } else if (c == '0') {
          digits = "0";
          state = State::LeadingZero;
        } else if (IsDecimal(c)) {
          digits = c;
          state = State::Decimal;
        } else if (c == '$' || c == 'x' || c == 'X') {
          state = State::HexPrefix;
        } else {
          return std::nullopt;
        }
        break;
      case State::LeadingZero:
        if (c == 'x' || c == 'X') {
          digits.clear();
          state = State::HexPrefix;
        } else if (IsDecimal(c)) {
          digits += c;
          state = State::Decimal;
        } else {
          return std::nullopt;
        }
        break;
      case State::HexPrefix:
      case State::Hex:
        if (!IsHex(c)) return std::nullopt;
        digits += c;
        state = State::Hex;
        break;
      case State::Decimal:
        if (!IsDecimal(c)) return std::nullopt;
        digits += c;
        break;
    }
  }
  const std::string magnitude = WithoutLeadingZeros(digits);
  switch (state) {
    case State::LeadingZero:
    case State::Decimal: {
      if (!NotGreater(magnitude, negative ? "2147483648" : "2147483647")) return std::nullopt;
      const long long value = std::stoll(magnitude);
      return static_cast<std::int32_t>(negative ? -value : value);
    }
    case State::Hex: {
      if (magnitude.size() > 8) return std::nullopt;
      std::uint32_t pattern = static_cast<std::uint32_t>(std::stoul(magnitude, nullptr, 16));
      if (negative) pattern = ~pattern + 1u;
      std::int32_t value;
      static_assert(sizeof value == sizeof pattern);
      std::memcpy(&value, &pattern, sizeof value);
      return value;
    }
    default:
      return std::nullopt;  // nothing, a sign or a prefix without digits
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The value as the file holds it, behind a key written in another letter case.
  const SettingsList list({"Check Period In Seconds=" + text});
  const std::optional<std::int32_t> expected = Expected(text);
  // Two different defaults tell a parsed value from the default.
  for (const std::int32_t defaultValue : {5, -77}) {
    const std::int32_t got = list.ReadInt("CHECK PERIOD IN SECONDS", defaultValue);
    const std::int32_t want = expected.value_or(defaultValue);
    if (got != want) {
      std::fprintf(stderr, "ReadInt(\"%s\", %d) gave %d, the grammar says %d\n", text.c_str(),
                   static_cast<int>(defaultValue), static_cast<int>(got), static_cast<int>(want));
      std::abort();
    }
  }
  return 0;
}
