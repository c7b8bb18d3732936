#pragma once
// One entry of the journal: what happened, when by the monotonic clock (for intervals) and when
// by the wall clock (for the engineer who reads it later).
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/emulator_events.h"

enum class RecordKind : std::uint8_t {
  SessionStart,    // the program started recording; detail: the journal's format version
  SessionEnd,      // the program stopped recording
  Input,           // line, value
  Output,          // line (RTS, TX), value
  Press,           // line DTR, value 1, source
  Release,         // line DTR, value 0, source
  DataReceived,    // value: bytes
  PortOpened,      // detail: port name
  PortOpenFailed,  // detail: port name
  PortClosed,      // detail: port name
  PortLost,        // detail: port name
  PortBack,        // detail: port name
  Error,           // detail: the text shown
  CycleOpened,     // value: cycle number (the operator's press)
  CarInBeam,       // value: cycle number
  BeamClear,       // value: cycle number
  ClosingPress,    // value: cycle number (the automation's press)
  CycleClosed,     // value: cycle number, detail: outcome "finished"
  CycleAbandoned,  // value: cycle number, detail: outcome "beam_broken", "unfinished" or "left_open"
  Dropped,         // value: records lost because the disk could not keep up
};

struct JournalRecord {
  std::uint64_t seq = 0;     // 1, 2, ... within one session
  std::int64_t monoUs = 0;   // monotonic clock, microseconds
  std::int64_t wallUs = 0;   // wall clock, microseconds since 1970-01-01 UTC
  RecordKind kind = RecordKind::SessionStart;
  std::optional<ModemLine> line;
  std::optional<std::int64_t> value;
  std::optional<Actor> source;
  std::string detail;

  bool operator==(const JournalRecord& o) const {
    return seq == o.seq && monoUs == o.monoUs && wallUs == o.wallUs && kind == o.kind && line == o.line &&
           value == o.value && source == o.source && detail == o.detail;
  }
};

// The detail of a press, a release or an output switched while no port was open: only the
// window showed it, no line was driven.
inline constexpr const char* kWithoutPortDetail = "no_port";
inline bool MadeWithoutPort(const JournalRecord& r) { return r.detail == kWithoutPortDetail; }

// Names as written in the files.
const char* RecordKindName(RecordKind kind);
std::optional<RecordKind> RecordKindFromName(const std::string& name);
const char* ModemLineName(ModemLine line);
std::optional<ModemLine> ModemLineFromName(const std::string& name);
const char* ActorName(Actor actor);
std::optional<Actor> ActorFromName(const std::string& name);
