/*
 * Maps record kinds, modem lines and actors to the names used in journal files and back. Each
 * mapping works by position, so each table's order must match its enum's declaration order.
 */
#include "journal/journal_record.h"

#include <array>

namespace {
// There is one name per RecordKind, in enum order. A kind added to the enum needs its name at the
// same place.
constexpr std::array<const char*, 20> kKindNames = {
    "session_start", "session_end",   "input",          "output",      "press",
    "release",       "data_received", "port_opened",    "port_open_failed", "port_closed",
    "port_lost",     "port_back",     "error",          "cycle_opened", "car_in_beam",
    "beam_clear",    "closing_press", "cycle_closed",   "cycle_abandoned", "dropped"};
constexpr std::array<const char*, kModemLineCount> kLineNames = {"DTR", "RTS", "TX", "CTS", "DSR", "DCD", "RI"};
constexpr std::array<const char*, 2> kActorNames = {"operator", "automation"};

template <typename Enum, std::size_t N>
std::optional<Enum> Find(const std::array<const char*, N>& names, const std::string& name) {
  // The search is linear with exact, case-sensitive comparison. The position is cast to the enum,
  // and an unknown name gives nullopt.
  for (std::size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<Enum>(i);
  return std::nullopt;
}
}  // namespace

// There is no range check: the value must be one the enum declares.
const char* RecordKindName(RecordKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }
std::optional<RecordKind> RecordKindFromName(const std::string& name) { return Find<RecordKind>(kKindNames, name); }
const char* ModemLineName(ModemLine line) { return kLineNames[static_cast<std::size_t>(line)]; }
std::optional<ModemLine> ModemLineFromName(const std::string& name) { return Find<ModemLine>(kLineNames, name); }
const char* ActorName(Actor actor) { return kActorNames[static_cast<std::size_t>(actor)]; }
std::optional<Actor> ActorFromName(const std::string& name) { return Find<Actor>(kActorNames, name); }
