/*
 * Packs each record into a fixed 16-byte entry and unpacks it again by index. Push updates the
 * running line levels, starts a new run when a step from the last run's base would not fit,
 * encodes line, source, value and text into the fields byte and payload, and drops the oldest
 * record past the limit, releasing its text. At, WallUsAt and FirstAfter read back through RunOf,
 * which finds the run that covers an index.
 */
#include "journal/journal_history.h"

#include <algorithm>
#include <limits>

#include "journal/journal_traces.h"

namespace {
// kLineMask's three bits hold line + 1, so 0 means no line. kSourceMask's two bits hold source +
// 1.
constexpr std::uint8_t kLineMask = 0x07, kSourceShift = 3, kSourceMask = 0x18, kHasValue = 0x20, kHasText = 0x40,
                       kWide = 0x80;

template <typename Narrow>
bool Fits(std::int64_t v) {
  return v >= std::numeric_limits<Narrow>::min() && v <= std::numeric_limits<Narrow>::max();
}
}  // namespace

const JournalHistory::Run& JournalHistory::RunOf(std::uint64_t index) const {
  // Fast path for a single run or a recent index. This assumes runs_ is not empty and that index
  // lies in [Begin(), End()).
  if (runs_.size() == 1 || index >= runs_.back().first) return runs_.back();
  // The last run whose first record is at or before `index`.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                      [](std::uint64_t i, const Run& run) { return i < run.first; });
  // upper_bound gives the first run starting after index, and runs_.front().first <= begin_ <=
  // index, so `after` is never begin(). Example: runs start at 0, 100 and 250, and index is 120;
  // `after` points at 250, so the run at 100 is returned.
  return *(after - 1);
}

bool JournalHistory::Push(const JournalRecord& r) {
  ModemLine line;
  bool on;
  // The reset comes before this record's own level change, so every session starts with all lines
  // off.
  if (r.kind == RecordKind::SessionStart) levels_ = unknown_ = 0;
  if (RecordMakesInputsUnknown(r)) unknown_ = kInputLinesMask;
  if (RecordSetsLevel(r, line, on)) {
    const auto bit = static_cast<std::uint8_t>(1u << static_cast<int>(line));
    levels_ = on ? (levels_ | bit) : (levels_ & ~bit);
    // A line reported again is known once more. The bit for line index 5 is 0x20.
    unknown_ &= static_cast<std::uint8_t>(~bit);
  }
  const std::uint64_t index = End();
  const std::int64_t skew = r.wallUs - r.monoUs;
  // The step is measured from the run's base, not the previous record. A uint32 of microseconds
  // holds about 71.6 minutes, and an int32 skew change about 35.8 minutes. A clock going backwards
  // also starts a run, since the unsigned step cannot hold it.
  if (runs_.empty() || r.monoUs < runs_.back().monoUs ||
      !Fits<std::uint32_t>(r.monoUs - runs_.back().monoUs) || !Fits<std::int32_t>(skew - runs_.back().skewUs))
    runs_.push_back(Run{index, r.monoUs, skew});
  const Run& run = runs_.back();
  PackedRecord p{};
  // Example: the run's base is 1,000,000 and the record's monoUs is 1,250,000, so monoStep is
  // 250,000.
  p.monoStep = static_cast<std::uint32_t>(r.monoUs - run.monoUs);
  p.skewStep = static_cast<std::int32_t>(skew - run.skewUs);
  const std::uint32_t text = texts_.Hold(r.detail);
  p.kind = r.kind;
  // Example: line index 2, source index 1, with a value and no text, gives 3 | (2 << 3) | 0x20 =
  // 0x33.
  p.fields = static_cast<std::uint8_t>((r.line ? static_cast<int>(*r.line) + 1 : 0) |
                                       ((r.source ? static_cast<int>(*r.source) + 1 : 0) << kSourceShift) |
                                       (r.value ? kHasValue : 0) | (text != InternedTexts::kNone ? kHasText : 0));
  // The payload holds only one of value or text, so both together, or a value beyond int32, go to
  // wide_ keyed by index.
  if (r.value && (text != InternedTexts::kNone || !Fits<std::int32_t>(*r.value))) {
    p.fields |= kWide;
    wide_.emplace(index, Wide{*r.value, text});
  } else if (r.value) {
    // The value is kept as its 32-bit two's-complement bits, and At casts them back. For example,
    // -1 is stored as 0xFFFFFFFF.
    p.payload = static_cast<std::uint32_t>(static_cast<std::int32_t>(*r.value));
  } else {
    p.payload = text;
  }
  p.levels = levels_;
  p.unknown = unknown_;
  records_.push_back(p);
  if (records_.size() <= limit_) return false;
  const PackedRecord& front = records_.front();
  // The front record's index is begin_. Its text is released so the interned texts follow the
  // records kept.
  if (front.fields & kWide) {
    const auto it = wide_.find(begin_);
    texts_.Release(it->second.text);
    wide_.erase(it);
  } else if (front.fields & kHasText) {
    texts_.Release(front.payload);
  }
  records_.pop_front();
  ++begin_;
  // At most one run goes per push. This keeps runs_.front() covering begin_.
  if (runs_.size() > 1 && runs_[1].first <= begin_) runs_.pop_front();
  return true;
}

std::int64_t JournalHistory::WallUsAt(std::uint64_t index) const {
  const PackedRecord& p = Packed(index);
  const Run& run = RunOf(index);
  return run.monoUs + p.monoStep + run.skewUs + p.skewStep;
}

JournalRecord JournalHistory::At(std::uint64_t index) const {
  const PackedRecord& p = Packed(index);
  JournalRecord r;
  r.seq = index + 1;
  r.monoUs = MonoUsAt(index);
  r.wallUs = WallUsAt(index);
  r.kind = p.kind;
  if (p.fields & kLineMask) r.line = static_cast<ModemLine>((p.fields & kLineMask) - 1);
  if (p.fields & kSourceMask) r.source = static_cast<Actor>(((p.fields & kSourceMask) >> kSourceShift) - 1);
  std::uint32_t text = InternedTexts::kNone;
  // kWide is tested first because a wide record also carries kHasValue and, with a text, kHasText.
  if (p.fields & kWide) {
    const Wide& w = wide_.at(index);
    r.value = w.value;
    text = w.text;
  } else if (p.fields & kHasValue) {
    r.value = static_cast<std::int32_t>(p.payload);
  } else if (p.fields & kHasText) {
    text = p.payload;
  }
  r.detail = texts_.Text(text);
  return r;
}

std::uint64_t JournalHistory::FirstAfter(std::int64_t monoUs) const {
  // By index: the times are in the runs' steps.
  std::uint64_t low = begin_, high = End();
  // A lower-bound search over indices, unpacking one time per probe. It gives the first later
  // record when times do not decrease over the kept records. The result lies in [Begin(), End()].
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (MonoUsAt(mid) <= monoUs)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}
