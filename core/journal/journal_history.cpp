#include "journal/journal_history.h"

#include <algorithm>

#include "journal/journal_traces.h"

namespace {
constexpr std::uint8_t kLineMask = 0x07, kSourceShift = 3, kSourceMask = 0x18, kHasValue = 0x20;
}  // namespace

bool JournalHistory::Push(const JournalRecord& r) {
  ModemLine line;
  bool on;
  if (r.kind == RecordKind::SessionStart) levels_ = unknown_ = 0;
  if (RecordMakesInputsUnknown(r)) unknown_ = kInputLinesMask;
  if (RecordSetsLevel(r, line, on)) {
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<int>(line));
    levels_ = on ? (levels_ | bit) : (levels_ & ~bit);
    unknown_ &= static_cast<std::uint8_t>(~bit);
  }
  PackedRecord p{};
  p.monoUs = r.monoUs;
  p.wallUs = r.wallUs;
  p.value = r.value.value_or(0);
  p.text = texts_.Hold(r.detail);
  p.kind = r.kind;
  p.fields = static_cast<std::uint8_t>((r.line ? static_cast<int>(*r.line) + 1 : 0) |
                                       ((r.source ? static_cast<int>(*r.source) + 1 : 0) << kSourceShift) |
                                       (r.value ? kHasValue : 0));
  p.levels = levels_;
  p.unknown = unknown_;
  records_.push_back(p);
  if (records_.size() <= limit_) return false;
  texts_.Release(records_.front().text);
  records_.pop_front();
  ++begin_;
  return true;
}

JournalRecord JournalHistory::At(std::uint64_t index) const {
  const PackedRecord& p = Packed(index);
  JournalRecord r;
  r.seq = index + 1;
  r.monoUs = p.monoUs;
  r.wallUs = p.wallUs;
  r.kind = p.kind;
  if (p.fields & kLineMask) r.line = static_cast<ModemLine>((p.fields & kLineMask) - 1);
  if (p.fields & kSourceMask) r.source = static_cast<Actor>(((p.fields & kSourceMask) >> kSourceShift) - 1);
  if (p.fields & kHasValue) r.value = p.value;
  r.detail = texts_.Text(p.text);
  return r;
}

std::uint64_t JournalHistory::FirstAfter(std::int64_t monoUs) const {
  const auto after = std::upper_bound(records_.begin(), records_.end(), monoUs,
                                      [](std::int64_t t, const PackedRecord& p) { return t < p.monoUs; });
  return begin_ + static_cast<std::uint64_t>(after - records_.begin());
}
