#pragma once
// The journal's records in memory, oldest first, up to a bound: what the timeline draws from and
// the writer thread takes to the disk. A record is kept in 16 bytes of fixed fields: its two times
// as 32-bit steps from the first record of its run of records (a run ends where a step would not
// fit: more than an hour and ten minutes on, or a wall clock set by more than half an hour), and
// its value or the number of its text in 32 bits; the rare record that needs more (a value beyond
// 32 bits, or a value and a text) keeps those two beside. Its text (a port's name, an error text, a
// cycle's outcome) is kept once however many records name it (see InternedTexts). Each record also
// carries the level of every line after it, so the timeline reads the level of a line at any
// point without going back through the history.
//
// Indices count every record of the session, the ones dropped from the front included: the record
// at index i is the one with seq i + 1. Not locked: the journal holds its lock around every use.
#include <cstdint>
#include <deque>
#include <map>

#include "journal/interned_texts.h"
#include "journal/journal_record.h"

class JournalHistory {
 public:
  explicit JournalHistory(std::size_t limit) : limit_(limit) {}

  // Keeps the record, whose seq must be End() + 1; when the history is full the oldest goes first.
  // Returns whether one went.
  bool Push(const JournalRecord& record);

  std::uint64_t Begin() const { return begin_; }  // the oldest record kept
  std::uint64_t End() const { return begin_ + records_.size(); }
  std::size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }

  JournalRecord At(std::uint64_t index) const;  // whole, with its seq
  RecordKind KindAt(std::uint64_t index) const { return Packed(index).kind; }
  std::int64_t MonoUsAt(std::uint64_t index) const { return MonoOf(index, Packed(index)); }
  std::int64_t WallUsAt(std::uint64_t index) const;
  // Bit n set: line ModemLine(n) is on after this record (every session starts with all off).
  std::uint8_t LevelsAt(std::uint64_t index) const { return Packed(index).levels; }
  // Bit n set: line ModemLine(n)'s level is unknown after this record (the inputs from the port's
  // close or loss until each is reported again); its bit in LevelsAt is then its last known level.
  std::uint8_t UnknownAt(std::uint64_t index) const { return Packed(index).unknown; }
  // The first record later than `monoUs` (End() when none is).
  std::uint64_t FirstAfter(std::int64_t monoUs) const;
  // Different texts held for the records kept.
  std::size_t Texts() const { return texts_.Count(); }

 private:
  struct PackedRecord {
    std::uint32_t monoStep;  // monoUs - its run's monoUs
    std::int32_t skewStep;   // (wallUs - monoUs) - its run's
    std::uint32_t payload;   // the value (32 bits, signed), or the text's number; see kWide
    RecordKind kind;
    std::uint8_t fields;  // bits 0-2: line + 1 (0: none); bits 3-4: source + 1; bit 5: has a value;
                          // bit 6: has a text; bit 7: value and text kept in wide_
    std::uint8_t levels;
    std::uint8_t unknown;
  };
  static_assert(sizeof(PackedRecord) == 16, "a record is kept in 16 bytes");
  // Records from `first` on, up to the next run's first, count their times from these.
  struct Run {
    std::uint64_t first;
    std::int64_t monoUs;
    std::int64_t skewUs;
  };
  struct Wide {
    std::int64_t value;
    std::uint32_t text;
  };

  const PackedRecord& Packed(std::uint64_t index) const { return records_[index - begin_]; }
  const Run& RunOf(std::uint64_t index) const;
  std::int64_t MonoOf(std::uint64_t index, const PackedRecord& p) const { return RunOf(index).monoUs + p.monoStep; }

  std::size_t limit_;
  std::deque<PackedRecord> records_;
  std::deque<Run> runs_;               // the first covers begin_
  std::map<std::uint64_t, Wide> wide_;  // by index
  std::uint64_t begin_ = 0;
  std::uint8_t levels_ = 0;
  std::uint8_t unknown_ = 0;
  InternedTexts texts_;
};
