/*
 * Turns a simulated barrier's port name into simulation parameters. The whole name is lowercased
 * first, so names and values match in any case. Bare "sim" gives the defaults; otherwise the text
 * after "sim:" is split at commas into name=value pairs. Each value is checked by a strict
 * digit-only parser and written into its field of BarrierSimulationParams. The first bad pair ends
 * parsing with no result.
 */
#include "sim/sim_port_name.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole decimal integer in [lo, hi]; nothing else (no sign for a positive range, no blanks).
bool ParseWhole(const std::string& text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  // At most 12 digits stays far below the long long range, so strtoll cannot overflow here.
  if (text.empty() || text.size() > 12) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// A chance: a decimal fraction in [0, 1] ("0.02", "1", ".5"); no exponent, no sign.
bool ParseChance(const std::string& text, double& out) {
  if (text.empty() || text.size() > 20) return false;
  int dots = 0, digits = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if (c >= '0' && c <= '9') ++digits;
    else return false;
  }
  // Rejects "." alone, with no digit, and "1.2.3", with two dots.
  if (dots > 1 || digits == 0) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The end check makes strtod consume the whole text; the range check rejects, for example,
  // "1.5".
  if (errno != 0 || end != text.c_str() + text.size() || v < 0 || v > 1) return false;
  out = v;
  return true;
}

std::optional<SimPortParams> Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return std::nullopt;
}

}  // namespace

std::optional<SimPortParams> ParseSimPortName(const std::string& portName, std::string* error) {
  SimPortParams out;
  const std::string lower = Lower(portName);
  if (lower == "sim") return out;
  if (lower.compare(0, 4, "sim:") != 0) return Fail(error, "Это не имя имитации шлагбаума.");
  const std::string list = lower.substr(4);
  if (list.empty()) return Fail(error, "После \"SIM:\" нет параметров.");
  std::set<std::string> seen;
  std::size_t at = 0;
  // For "a=1,b=2", the first pass takes "a=1" and moves at to 4. The second finds no comma, so
  // comma becomes 7, "b=2" is taken and the loop breaks. A trailing comma yields an empty pair,
  // which is rejected.
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string pair = list.substr(at, comma - at);
    at = comma + 1;
    const std::size_t eq = pair.find('=');
    if (pair.empty() || eq == std::string::npos || eq == 0)
      return Fail(error, "Параметр \"" + pair + "\" не в виде имя=значение.");
    const std::string name = pair.substr(0, eq);
    const std::string value = pair.substr(eq + 1);
    // After lowercasing, "Travel" and "travel" count as the same name twice.
    if (!seen.insert(name).second) return Fail(error, "Параметр \"" + name + "\" задан дважды.");
    std::int64_t whole = 0;
    if (name == "travel") {
      if (!ParseWhole(value, 1, 600000, whole))
        return Fail(error, "travel=" + value + ": нужно число миллисекунд от 1 до 600000.");
      out.params.travelMs = whole;
    } else if (name == "miss" || name == "stall") {
      double chance = 0;
      if (!ParseChance(value, chance)) return Fail(error, name + "=" + value + ": нужна вероятность от 0 до 1.");
      (name == "miss" ? out.params.missChance : out.params.stallChance) = chance;
    } else if (name == "limitstuck" || name == "beamstuck") {
      if (!ParseWhole(value, 0, 1000000000, whole))
        return Fail(error, name + "=" + value + ": нужен номер нажатия от 0.");
      (name == "limitstuck" ? out.params.limitStuckFromPress : out.params.beamStuckFromPress) = static_cast<int>(whole);
    } else if (name == "seed") {
      if (!ParseWhole(value, 0, 4294967295LL, whole)) return Fail(error, "seed=" + value + ": нужно число от 0 до 4294967295.");
      out.seed = static_cast<std::uint32_t>(whole);
      // The seed is kept twice: as the optional, which marks that one was given, and in params.
      out.params.seed = *out.seed;
    } else {
      return Fail(error, "Неизвестный параметр \"" + name + "\" (travel, miss, stall, limitstuck, beamstuck, seed).");
    }
    if (comma == list.size()) break;
  }
  return out;
}
