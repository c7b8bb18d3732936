#include "journal/journal.h"

#include <algorithm>

#include "journal/thread_name.h"

Journal::Journal(JournalOptions options, JournalClock& clock)
    : options_(std::move(options)), clock_(clock), history_(options_.historyLimit) {
  if (!options_.directory.empty()) {
    files_ = std::make_unique<JournalFiles>(options_.directory, options_.files,
                                            options_.storage ? *options_.storage : SystemJournalStorage());
    writer_ = std::thread([this] { WriterLoop(); });
  }
  JournalRecord start = Make(RecordKind::SessionStart);
  start.detail = kJournalFormatVersion;
  Record(std::move(start));
}

Journal::~Journal() { Close(); }

JournalRecord Journal::Make(RecordKind kind) {
  JournalRecord r;
  r.monoUs = clock_.MonotonicUs();
  r.wallUs = clock_.WallUs();
  r.kind = kind;
  return r;
}

void Journal::InputChanged(ModemLine line, bool on) {
  JournalRecord r = Make(RecordKind::Input);
  r.line = line;
  r.value = on ? 1 : 0;
  Record(std::move(r));
}

void Journal::OutputChanged(ModemLine line, bool on) {
  JournalRecord r = Make(RecordKind::Output);
  r.line = line;
  r.value = on ? 1 : 0;
  Record(std::move(r));
}

void Journal::RemoteButton(bool pressed, Actor by) {
  JournalRecord r = Make(pressed ? RecordKind::Press : RecordKind::Release);
  r.line = ModemLine::Dtr;
  r.value = pressed ? 1 : 0;
  r.source = by;
  Record(std::move(r));
}

void Journal::ShownWithoutPort(ModemLine line, bool on, Actor by) {
  JournalRecord r = Make(line == ModemLine::Dtr ? (on ? RecordKind::Press : RecordKind::Release) : RecordKind::Output);
  r.line = line;
  r.value = on ? 1 : 0;
  if (line == ModemLine::Dtr) r.source = by;
  r.detail = kWithoutPortDetail;
  Record(std::move(r));
}

void Journal::DataReceived(std::size_t bytes) {
  JournalRecord r = Make(RecordKind::DataReceived);
  r.value = static_cast<std::int64_t>(bytes);
  Record(std::move(r));
}

namespace {
// "COM3 — Permission denied (errno 13)": the detail, then the system's cause when there is one.
// A detail that already gives the system's words (a file error's text ends with them) gets only
// the code, not the same words twice.
std::string WithCause(const std::string& detail, const SystemCause& cause) {
  if (!cause.Known()) return detail;
  const std::string described = DescribeCause(cause);
  const auto code = described.rfind(" (");
  if (code != std::string::npos && code > 0 && detail.find(described.substr(0, code)) != std::string::npos)
    return detail + described.substr(code);
  return detail + " \xE2\x80\x94 " + described;
}
}  // namespace

void Journal::PortChanged(PortEvent event, const std::string& name, const SystemCause& cause) {
  static constexpr RecordKind kKinds[] = {RecordKind::PortOpened, RecordKind::PortOpenFailed, RecordKind::PortClosed,
                                          RecordKind::PortLost, RecordKind::PortBack};
  JournalRecord r = Make(kKinds[static_cast<int>(event)]);
  r.detail = WithCause(name, cause);
  Record(std::move(r));
}

void Journal::ErrorShown(const std::string& text, const SystemCause& cause) {
  JournalRecord r = Make(RecordKind::Error);
  r.detail = WithCause(text, cause);
  Record(std::move(r));
}

void Journal::Record(JournalRecord record) {
  std::shared_ptr<const std::function<void()>> notify;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    std::vector<JournalRecord> phases = tracker_.Feed(record);
    KeepLocked(std::move(record));
    for (auto& p : phases) KeepLocked(std::move(p));
    notify = onRecord_;
    std::swap(wake, wakeWriter_);
  }
  // Woken after the unlock, the writer does not run into the lock this thread still holds.
  if (wake) wake_.notify_one();
  ArmSettleTimer();
  if (notify) (*notify)();
}

void Journal::Settle() {
  std::shared_ptr<const std::function<void()>> notify;
  bool wake = false, kept = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    for (auto& p : tracker_.Settle(clock_.MonotonicUs())) {
      KeepLocked(std::move(p));
      kept = true;
    }
    notify = onRecord_;
    std::swap(wake, wakeWriter_);
  }
  if (wake) wake_.notify_one();
  ArmSettleTimer();
  if (kept && notify) (*notify)();
}

void Journal::ArmSettleTimer() {
  if (!options_.settleTimer) return;
  std::optional<std::int64_t> due;
  std::int64_t now = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due = closed_ ? std::nullopt : tracker_.SettleDueUs();
    if (due == settleTimedUs_) return;
    settleTimedUs_ = due;
    now = clock_.MonotonicUs();
  }
  UiTimer& timer = *options_.settleTimer;
  timer.Stop();
  if (!due) return;
  // Once, at the window's end (a repeat would only find nothing due): Settle() stops or re-arms it.
  const std::int64_t waitMs = std::max<std::int64_t>(1, (*due - now + 999) / 1000);
  timer.Start(static_cast<int>(std::min<std::int64_t>(waitMs, 1 << 30)), [this] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      settleTimedUs_.reset();
    }
    options_.settleTimer->Stop();
    Settle();
  });
}

void Journal::KeepLocked(JournalRecord record) {
  record.seq = nextSeq_++;
  // The writer sleeps while everything is written: only the first record of a batch wakes it.
  if (files_ && unwritten_ == 0) wakeWriter_ = true;
  summary_.Feed(record);
  ++unwritten_;
  if (history_.Push(record)) {
    summary_.ForgetBefore(history_.MonoUsAt(history_.Begin()));
    if (unwritten_ > history_.Size()) {
      unwritten_ = history_.Size();  // the disk could not keep up: the oldest unwritten are lost
      ++lostPending_;
      ++lostTotal_;
    }
  }
}

void Journal::WriterLoop() {
  NameThisThread("journal-writer");  // for top, gdb and the bench
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return unwritten_ > 0 || stopping_; });
    if (!stopping_ && flushSeq_ <= writtenSeq_)
      wake_.wait_for(lock, options_.flushDelay, [this] { return stopping_ || flushSeq_ > writtenSeq_; });
    // The records go to the disk straight from the history, copied out under the lock; the
    // records lost before them are told first.
    std::vector<JournalRecord> batch;
    batch.reserve(unwritten_ + 1);
    const std::uint64_t first = history_.End() - unwritten_;
    std::uint64_t told = 0;
    if (lostPending_ > 0 && unwritten_ > 0) {
      const JournalRecord next = history_.At(first);
      JournalRecord note;
      note.monoUs = next.monoUs;
      note.wallUs = next.wallUs;
      note.kind = RecordKind::Dropped;
      // Where the lost records were: right before the first one kept, whose number is taken by
      // the last of them.
      note.seq = next.seq - 1;
      note.value = static_cast<std::int64_t>(lostPending_);
      told = lostPending_;
      batch.push_back(std::move(note));
    }
    for (std::uint64_t i = first; i < history_.End(); ++i) batch.push_back(history_.At(i));
    unwritten_ = 0;
    const std::uint64_t last = batch.empty() ? writtenSeq_ : batch.back().seq;
    lock.unlock();
    const JournalAppendResult result = batch.empty() ? JournalAppendResult{} : files_->Append(batch);
    lock.lock();
    // What did not reach the disk is counted, to be told by the next batch that gets there.
    std::uint64_t lost = batch.size() - result.written;
    if (told > 0) {
      if (result.written > 0)
        lostPending_ -= told;  // the note went out
      else
        --lost;  // the note itself is no record
    }
    lostPending_ += lost;
    lostTotal_ += lost;
    std::vector<JournalProblem> tell = result.refused;
    if (result.failure) {
      if (!problem_) tell.push_back(*result.failure);  // told once, until writing resumes
      if (problem_ != result.failure) {
        problem_ = result.failure;
        ++problemRevision_;
      }
    } else if (problem_ && !batch.empty()) {
      problem_.reset();
      ++problemRevision_;
    }
    if (!tell.empty()) {
      lock.unlock();
      Tell(tell);
      lock.lock();
    }
    writtenSeq_ = std::max(writtenSeq_, last);  // a flush returns once the operator has been told
    written_.notify_all();
    if (stopping_ && unwritten_ == 0) return;
  }
}

void Journal::Tell(const std::vector<JournalProblem>& problems) {
  std::lock_guard<std::mutex> lock(noticeMutex_);
  for (const auto& p : problems) {
    if (onNotice_)
      onNotice_(p);
    else if (untold_.size() < kMaxUntold)
      untold_.push_back(p);  // for the hook to come: the first failure comes early, at start-up
  }
}

void Journal::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!files_ || !writer_.joinable()) return;
  const std::uint64_t target = nextSeq_ - 1;
  flushSeq_ = std::max(flushSeq_, target);
  wake_.notify_one();
  written_.wait(lock, [&] { return writtenSeq_ >= target || (stopping_ && unwritten_ == 0); });
}

void Journal::Close() {
  JournalRecord end = Make(RecordKind::SessionEnd);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    for (auto& p : tracker_.End(end)) KeepLocked(std::move(p));
    KeepLocked(std::move(end));
    closed_ = true;
    stopping_ = true;
  }
  if (options_.settleTimer) options_.settleTimer->Stop();
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

std::vector<JournalRecord> Journal::History() const {
  std::vector<JournalRecord> out;
  std::lock_guard<std::mutex> lock(mutex_);
  out.reserve(history_.Size());
  for (std::uint64_t i = history_.Begin(); i < history_.End(); ++i) out.push_back(history_.At(i));
  return out;
}

JournalChanges Journal::Changes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return JournalChanges{summary_.Revision(), problemRevision_};
}

void Journal::SetOnRecord(std::function<void()> onRecord) {
  std::lock_guard<std::mutex> lock(mutex_);
  onRecord_ = onRecord ? std::make_shared<const std::function<void()>>(std::move(onRecord)) : nullptr;
}

void Journal::SetOnNotice(std::function<void(const JournalProblem&)> onNotice) {
  std::lock_guard<std::mutex> lock(noticeMutex_);
  onNotice_ = std::move(onNotice);
  if (!onNotice_) return;
  for (const auto& p : untold_) onNotice_(p);
  untold_.clear();
}

std::optional<JournalProblem> Journal::WriteProblem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}

std::string Journal::LastWriteFailure() const {
  const std::optional<JournalProblem> problem = WriteProblem();
  return problem ? problem->Text() : std::string();
}

std::uint64_t Journal::DroppedRecords() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lostTotal_;
}
