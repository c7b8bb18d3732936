#pragma once
// The journal: every event of the emulator, with the cycle phases read from them, as records
// with both clocks. Recording (on the UI thread) only appends to a bounded, compact history in
// memory (JournalHistory) and keeps the counters and cycle bands up to date (JournalSummary); the
// timeline draws from both in place. A writer thread of its own puts the new records into the
// files; it sleeps until there is something to write, then gathers for flushDelay and writes the
// lot, so a crash loses at most the last flushDelay of records and an idle journal never wakes.
//
// Records that do not reach the disk (a full disk, a folder that cannot be written, or a disk
// that falls a whole history behind) are counted, and a "dropped" record says how many as soon as
// writing resumes. While writing fails the failure is kept for the timeline (and cleared when
// writing resumes); the operator is told through SetOnNotice once when it starts failing, again
// only after it has recovered and failed anew, and once for each file name refused.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/timers.h"
#include "emulator/emulator_events.h"
#include "journal/cycle_tracker.h"
#include "journal/journal_clock.h"
#include "journal/journal_files.h"
#include "journal/journal_history.h"
#include "journal/journal_record.h"
#include "journal/journal_summary.h"

struct JournalOptions {
  std::string directory;  // empty: the journal stays in memory
  JournalFileLimits files;
  std::chrono::milliseconds flushDelay{250};
  std::size_t historyLimit = 1u << 19;  // records kept for the timeline and waiting for the disk
  JournalStorage* storage = nullptr;    // the file system; null: the system's own
  // Runs Settle() at the end of a cycle's settle window (on the recording thread); null: the
  // verdict comes with the next record, or at Close().
  UiTimer* settleTimer = nullptr;
};

inline constexpr const char* kJournalFormatVersion = "barrier-emulator journal 1";

// What the timeline shows moved on: something drawn or counted, or the write failure.
struct JournalChanges {
  std::uint64_t shown = 0;
  std::uint64_t problem = 0;
  bool operator==(const JournalChanges& o) const { return shown == o.shown && problem == o.problem; }
  bool operator!=(const JournalChanges& o) const { return !(*this == o); }
};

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
  // Recorded as the press, release or output it would have been, with the detail "no_port".
  void ShownWithoutPort(ModemLine line, bool on, Actor by) override;
  void DataReceived(std::size_t bytes) override;
  // A cause the system gave follows the port's name or the error's text in the record's detail.
  void PortChanged(PortEvent event, const std::string& name, const SystemCause& cause = {}) override;
  void ErrorShown(const std::string& text, const SystemCause& cause = {}) override;

  // Records the verdict of a cycle whose settle window has ended (cycle_tracker.h). Called by the
  // settle timer; harmless at any time.
  void Settle();

  // Ends the session: a cycle still open is abandoned, "session_end" is recorded, everything is
  // written and the writer stops. Later events are ignored. Idempotent.
  void Close();
  // Returns once every record made so far is in the files (or failed to get there, and that was told).
  void Flush();

  // Runs `read(const JournalHistory&, const JournalSummary&)` under the journal's lock: the
  // timeline reads in place, without a copy. Recording waits meanwhile: keep it short.
  template <typename Reader>
  void Read(Reader&& read) const {
    std::lock_guard<std::mutex> lock(mutex_);
    read(static_cast<const JournalHistory&>(history_), static_cast<const JournalSummary&>(summary_));
  }
  // A copy of every record in the history, oldest first.
  std::vector<JournalRecord> History() const;
  JournalChanges Changes() const;
  // Runs on the recording thread after each event's records are kept (the timeline's repaint).
  void SetOnRecord(std::function<void()> onRecord);
  // Runs on the writer thread with what to tell the operator (see above); what came while no
  // function was set is told to the next one set, at once. Once this returns with null, no call
  // is running or will run.
  void SetOnNotice(std::function<void(const JournalProblem&)> onNotice);

  // Why the journal does not reach the disk now; none while it does.
  std::optional<JournalProblem> WriteProblem() const;
  std::string LastWriteFailure() const;  // WriteProblem()'s text, or empty
  // Records that never reached the disk, in all.
  std::uint64_t DroppedRecords() const;
  const std::string& Directory() const { return options_.directory; }
  JournalClock& Clock() { return clock_; }

 private:
  JournalRecord Make(RecordKind kind);
  void Record(JournalRecord record);
  void KeepLocked(JournalRecord record);
  // Starts the settle timer for the window now pending, if any and not already timed.
  void ArmSettleTimer();
  void WriterLoop();
  void Tell(const std::vector<JournalProblem>& problems);

  JournalOptions options_;
  JournalClock& clock_;
  std::unique_ptr<JournalFiles> files_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the writer: records, a flush or the end
  std::condition_variable written_;   // Flush(): a batch went out
  CycleTracker tracker_;
  std::optional<std::int64_t> settleTimedUs_;  // the window's end the settle timer runs for
  std::uint64_t nextSeq_ = 1;
  JournalHistory history_;
  JournalSummary summary_;
  std::size_t unwritten_ = 0;       // the last records of history_ not yet handed to the writer
  std::uint64_t lostPending_ = 0;   // records lost since the last "dropped" record went out
  std::uint64_t lostTotal_ = 0;
  std::uint64_t writtenSeq_ = 0;    // every record up to this seq has been handed to the files
  std::uint64_t flushSeq_ = 0;      // a flush waits for this seq
  bool closed_ = false, stopping_ = false;
  bool wakeWriter_ = false;
  std::optional<JournalProblem> problem_;
  std::uint64_t problemRevision_ = 0;
  std::shared_ptr<const std::function<void()>> onRecord_;  // shared: no copy of the function per record

  std::mutex noticeMutex_;  // held while the notice runs, so that unhooking waits for it
  std::function<void(const JournalProblem&)> onNotice_;
  static constexpr std::size_t kMaxUntold = 16;
  std::vector<JournalProblem> untold_;
  std::thread writer_;
};
