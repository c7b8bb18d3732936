#pragma once
// Value Change Dump (IEEE 1364) of the journal's lines, for PulseView (sigrok) and GTKWave: one
// 1-bit wire per modem line (DTR, RTS, TX, CTS, DSR, DCD, RI) and two for the cycle (CYCLE high
// while a cycle runs, BEAM_BROKEN high while a car stands in the beam during a cycle), at a
// timescale of 1 ms counted from the start of the range. Levels at the start of the range are
// dumped first, so a range cut from the middle reads right on its own.
#include <cstdint>
#include <ostream>
#include <vector>

#include "journal/journal_record.h"

// Writes the range [fromUs, toUs] of monotonic time; the dump ends with a time stamp at toUs.
void WriteVcd(std::ostream& out, const std::vector<JournalRecord>& records, std::int64_t fromUs, std::int64_t toUs);

// The whole journal: from its first record to its last.
void WriteVcd(std::ostream& out, const std::vector<JournalRecord>& records);
