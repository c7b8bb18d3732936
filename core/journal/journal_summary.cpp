/*
 * Feeds both trackers before testing, so the || cannot skip one, then bumps the revision on any
 * change.
 */
#include "journal/journal_summary.h"

void JournalSummary::Feed(const JournalRecord& r) {
  ModemLine line;
  bool on;
  const bool counted = stats_.Feed(r);
  const bool banded = cycles_.Feed(r);
  if (counted || banded || RecordSetsLevel(r, line, on) || r.kind == RecordKind::SessionStart ||
      r.kind == RecordKind::SessionEnd)
    ++revision_;
}
