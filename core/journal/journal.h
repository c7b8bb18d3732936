#pragma once
// The journal: every event of the emulator, with the cycle phases read from them, as records
// with both clocks. Recording (on the UI thread) only appends to a bounded history in memory,
// which the timeline reads and the disk is fed from. A writer thread of its own puts the new records into the
// files; it sleeps until there is something to write, then gathers for flushDelay and writes the
// lot, so a crash loses at most the last flushDelay of records and an idle journal never wakes.
// When the disk falls a whole history behind, the oldest unwritten records are dropped and a
// "dropped" record says how many.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator_events.h"
#include "journal/cycle_tracker.h"
#include "journal/journal_clock.h"
#include "journal/journal_files.h"
#include "journal/journal_record.h"

struct JournalOptions {
  std::string directory;  // empty: the journal stays in memory
  JournalFileLimits files;
  std::chrono::milliseconds flushDelay{250};
  std::size_t historyLimit = 1u << 19;  // records kept for the timeline and waiting for the disk
};

inline constexpr const char* kJournalFormatVersion = "barrier-emulator journal 1";

class Journal : public EmulatorEvents {
 public:
  Journal(JournalOptions options, JournalClock& clock);
  ~Journal() override;  // Close()
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // EmulatorEvents
  void InputChanged(ModemLine line, bool on) override;
  void OutputChanged(ModemLine line, bool on) override;
  void RemoteButton(bool pressed, Actor by) override;
  void DataReceived(std::size_t bytes) override;
  // A cause the system gave follows the port's name or the error's text in the record's detail.
  void PortChanged(PortEvent event, const std::string& name, const SystemCause& cause = {}) override;
  void ErrorShown(const std::string& text, const SystemCause& cause = {}) override;

  // Ends the session: a cycle still open is abandoned, "session_end" is recorded, everything is
  // written and the writer stops. Later events are ignored. Idempotent.
  void Close();
  // Returns once every record made so far is in the files (or failed to get there).
  void Flush();

  // Appends to `out` the history's records from index `next` on (indices count every record of
  // the session; those dropped from the front of the history are skipped) and returns the index
  // to ask for next time.
  std::uint64_t CopySince(std::uint64_t next, std::vector<JournalRecord>& out) const;
  std::vector<JournalRecord> History() const;
  // Runs on the recording thread after each event's records are kept (the timeline's repaint).
  void SetOnRecord(std::function<void()> onRecord);

  std::string LastWriteFailure() const;
  std::uint64_t DroppedRecords() const;
  const std::string& Directory() const { return options_.directory; }
  JournalClock& Clock() { return clock_; }

 private:
  JournalRecord Make(RecordKind kind);
  void Record(JournalRecord record);
  void KeepLocked(JournalRecord record);
  void WriterLoop();

  JournalOptions options_;
  JournalClock& clock_;
  std::unique_ptr<JournalFiles> files_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the writer: records, a flush or the end
  std::condition_variable written_;   // Flush(): a batch went out
  CycleTracker tracker_;
  std::uint64_t nextSeq_ = 1;
  std::deque<JournalRecord> history_;
  std::uint64_t historyFirst_ = 0;  // index of history_.front()
  std::size_t unwritten_ = 0;       // the last records of history_ not yet handed to the writer
  std::uint64_t dropped_ = 0, droppedReported_ = 0;
  std::uint64_t writtenSeq_ = 0;    // every record up to this seq has been handed to the files
  std::uint64_t flushSeq_ = 0;      // a flush waits for this seq
  bool closed_ = false, stopping_ = false;
  bool wakeWriter_ = false;
  std::string writeFailure_;
  std::shared_ptr<const std::function<void()>> onRecord_;  // shared: no copy of the function per record
  std::thread writer_;
};
