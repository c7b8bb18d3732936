#include "journal/journal.h"

#include <pthread.h>

#include <algorithm>

Journal::Journal(JournalOptions options, JournalClock& clock) : options_(std::move(options)), clock_(clock) {
  if (!options_.directory.empty()) {
    files_ = std::make_unique<JournalFiles>(options_.directory, options_.files);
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

void Journal::DataReceived(std::size_t bytes) {
  JournalRecord r = Make(RecordKind::DataReceived);
  r.value = static_cast<std::int64_t>(bytes);
  Record(std::move(r));
}

namespace {
// "COM3 — Permission denied (errno 13)": the detail, then the system's cause when there is one.
std::string WithCause(const std::string& detail, const SystemCause& cause) {
  return cause.Known() ? detail + " \xE2\x80\x94 " + DescribeCause(cause) : detail;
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
  if (notify) (*notify)();
}

void Journal::KeepLocked(JournalRecord record) {
  record.seq = nextSeq_++;
  // The writer sleeps while everything is written: only the first record of a batch wakes it.
  if (files_ && unwritten_ == 0) wakeWriter_ = true;
  history_.push_back(std::move(record));
  ++unwritten_;
  if (history_.size() > options_.historyLimit) {
    history_.pop_front();
    ++historyFirst_;
    if (unwritten_ > history_.size()) {
      unwritten_ = history_.size();  // the disk could not keep up: the oldest unwritten are lost
      ++dropped_;
    }
  }
}

void Journal::WriterLoop() {
  pthread_setname_np(pthread_self(), "journal-writer");  // for top, gdb and the bench
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return unwritten_ > 0 || stopping_; });
    if (!stopping_ && flushSeq_ <= writtenSeq_)
      wake_.wait_for(lock, options_.flushDelay, [this] { return stopping_ || flushSeq_ > writtenSeq_; });
    // The records go to the disk straight from the history, copied out under the lock.
    std::vector<JournalRecord> batch;
    batch.reserve(unwritten_ + 1);
    if (dropped_ > droppedReported_ && unwritten_ > 0) {
      JournalRecord note = history_[history_.size() - unwritten_];
      note.seq = 0;
      note.kind = RecordKind::Dropped;
      note.line.reset();
      note.source.reset();
      note.detail.clear();
      note.value = static_cast<std::int64_t>(dropped_ - droppedReported_);
      droppedReported_ = dropped_;
      batch.push_back(std::move(note));
    }
    std::copy(history_.end() - static_cast<std::ptrdiff_t>(unwritten_), history_.end(), std::back_inserter(batch));
    unwritten_ = 0;
    const std::uint64_t last = batch.empty() ? writtenSeq_ : batch.back().seq;
    lock.unlock();
    std::string failure = batch.empty() ? std::string() : files_->Append(batch);
    lock.lock();
    if (!failure.empty()) writeFailure_ = std::move(failure);
    writtenSeq_ = std::max(writtenSeq_, last);
    written_.notify_all();
    if (stopping_ && unwritten_ == 0) return;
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
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

std::uint64_t Journal::CopySince(std::uint64_t next, std::vector<JournalRecord>& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t from = std::max(next, historyFirst_);
  const std::uint64_t end = historyFirst_ + history_.size();
  for (std::uint64_t i = from; i < end; ++i) out.push_back(history_[i - historyFirst_]);
  return end;
}

std::vector<JournalRecord> Journal::History() const {
  std::vector<JournalRecord> out;
  CopySince(0, out);
  return out;
}

void Journal::SetOnRecord(std::function<void()> onRecord) {
  std::lock_guard<std::mutex> lock(mutex_);
  onRecord_ = onRecord ? std::make_shared<const std::function<void()>>(std::move(onRecord)) : nullptr;
}

std::string Journal::LastWriteFailure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeFailure_;
}

std::uint64_t Journal::DroppedRecords() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}
