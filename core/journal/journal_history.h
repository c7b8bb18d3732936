#pragma once
// The journal's records in memory, oldest first, up to a bound: what the timeline draws from and
// the writer thread takes to the disk. A record is kept in 32 bytes of fixed fields; its text (a
// port's name, an error text, a cycle's outcome) is kept once however many records name it (see
// InternedTexts). Each record also carries the level of every line after it, so the timeline reads
// the level of a line at any point without going back through the history.
//
// Indices count every record of the session, the ones dropped from the front included: the record
// at index i is the one with seq i + 1. Not locked: the journal holds its lock around every use.
#include <cstdint>
#include <deque>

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
  std::int64_t MonoUsAt(std::uint64_t index) const { return Packed(index).monoUs; }
  std::int64_t WallUsAt(std::uint64_t index) const { return Packed(index).wallUs; }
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
    std::int64_t monoUs;
    std::int64_t wallUs;
    std::int64_t value;
    std::uint32_t text;  // InternedTexts number
    RecordKind kind;
    std::uint8_t fields;  // bits 0-2: line + 1 (0: none); bits 3-4: source + 1; bit 5: has a value
    std::uint8_t levels;
    std::uint8_t unknown;
  };
  static_assert(sizeof(PackedRecord) == 32, "a record is kept in 32 bytes");

  const PackedRecord& Packed(std::uint64_t index) const { return records_[index - begin_]; }

  std::size_t limit_;
  std::deque<PackedRecord> records_;
  std::uint64_t begin_ = 0;
  std::uint8_t levels_ = 0;
  std::uint8_t unknown_ = 0;
  InternedTexts texts_;
};
