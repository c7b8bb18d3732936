#pragma once
// A stand-in for one tty with modem lines under the real POSIX device: the test sets the input
// lines (DSR, CTS, DCD, RI), reads the output lines (DTR, RTS), makes a chosen call fail, and
// pulls the adapter out. Every call is logged, so the test can check which steps ran in which
// order.
//
// TIOCMIWAIT is modelled as the kernel does it: the counters are taken when the wait starts and
// it returns when one of the asked lines has changed since. It blocks in a real poll() on an
// eventfd, so the device's own way of ending the wait (a signal sent to its watcher thread,
// whose handler does nothing) ends it with EINTR here too.
//
// The descriptor handed out is a real eventfd that is readable while received bytes wait or the
// tty is hung up, so the device's poll() on it together with its own eventfds works unchanged;
// the fake then fills in the tty's poll bits itself.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "serial/posix/tty_system.h"

class FakeTtySystem final : public TtySystem {
 public:
  static constexpr const char* kPath = "/dev/ttyFAKE0";
  static constexpr std::chrono::seconds kHangGuard{60};

  FakeTtySystem() : ready_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), changes_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~FakeTtySystem() override {
    close(ready_);
    close(changes_);
  }
  FakeTtySystem(const FakeTtySystem&) = delete;
  FakeTtySystem& operator=(const FakeTtySystem&) = delete;

  // --- What the test does ---

  // The `nth` call (1: the next one) of `method` from now on fails once with `errnoValue`.
  void FailCall(const std::string& method, int errnoValue, int nth = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    failOnce_[method] = {callCounts_[method] + nth, errnoValue};
  }
  // Every call of `method` fails with `errnoValue` (a driver that does not support it: ENOTTY).
  void FailAlways(const std::string& method, int errnoValue) {
    std::lock_guard<std::mutex> lock(mutex_);
    failAlways_[method] = errnoValue;
  }

  // Several line changes at once, as one interrupt would bring them.
  struct Change {
    int line;  // TIOCM_DSR, TIOCM_CTS, TIOCM_CD or TIOCM_RNG
    bool on;
  };
  void SetInputs(const std::vector<Change>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Change& change : changes) SetInputLocked(change.line, change.on);
    NoteChangeLocked();
  }
  void SetInput(int line, bool on) { SetInputs({{line, on}}); }
  // Changes that come at the start of the next TIOCMIWAIT, just before it takes its snapshot of
  // the counters: that wait does not end for them.
  void SetInputsBeforeNextWait(const std::vector<Change>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    beforeNextWait_ = changes;
  }
  // A pulse too short for anyone to see the line on: only the counter shows it (USB adapters
  // count both edges).
  void Pulse(int line) { SetInputs({{line, true}, {line, false}}); }

  // A driver that cannot do the speed asked for: tcsetattr() succeeds, as it does when any part
  // of the settings was taken, but the speed stays as it was.
  void KeepSpeed() {
    std::lock_guard<std::mutex> lock(mutex_);
    keepSpeed_ = true;
  }

  // Bytes arriving on the line.
  void Receive(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ += bytes;
    UpdateReadyLocked();
  }
  std::string Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

  // The adapter is pulled out: the tty is hung up. Every call on it fails with `errnoValue`
  // (TIOCMIWAIT with `waitErrno`, as cdc-acm gives ENODEV), read() returns 0, poll() reports
  // POLLHUP|POLLERR, and the name is gone until Replug().
  void Unplug(int errnoValue = EIO, int waitErrno = EIO) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugged_ = true;
    present_ = false;
    unplugErrno_ = errnoValue;
    unplugWaitErrno_ = waitErrno;
    NoteChangeLocked();
  }
  // Plugged back in: a new tty of the same name (lines as at power-on).
  void Replug() {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = true;
  }

  // --- What the test looks at ---

  int Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  // One entry per call: "ClearModemBits DTR", "Flush", "WaitModemChange", ...; a failing call
  // adds its errno ("Flush failed EIO"), an interrupted wait "WaitModemChange interrupted".
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  std::size_t LogSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
  }
  int Calls(const std::string& method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = callCounts_.find(method);
    return found == callCounts_.end() ? 0 : found->second;
  }
  // Waits until the device's watcher is inside TIOCMIWAIT with every change so far already
  // seen, so that the next change can only reach the device through the wait.
  bool WaitUntilWatcherWaits() {
    std::unique_lock<std::mutex> lock(mutex_);
    return stateChanged_.wait_for(lock, kHangGuard, [&] { return waiters_ > 0 && waiterGeneration_ == generation_; });
  }
  // Waits until the device waits for its descriptors without a time limit: nothing is due, no
  // comparison of the lines is pending. (A wait with a limit would end in such a comparison.)
  bool WaitUntilPollWithoutLimit() {
    std::unique_lock<std::mutex> lock(mutex_);
    return stateChanged_.wait_for(lock, kHangGuard, [&] { return pollingWithoutLimit_; });
  }
  // Waits until `method` has been called at least `count` times in all.
  bool WaitForCalls(const std::string& method, int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stateChanged_.wait_for(lock, kHangGuard, [&] { return callCounts_[method] >= count; });
  }
  // Waits until the log holds `entry`.
  bool WaitForLogEntry(const std::string& entry) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stateChanged_.wait_for(lock, kHangGuard, [&] {
      for (const auto& e : log_)
        if (e == entry) return true;
      return false;
    });
  }

  // --- The calls ---

  int Open(const char* path, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Begin("Open")) return Failed(error);
    if (std::strcmp(path, kPath) != 0 || !present_) return Failed(ENOENT);
    if (open_) return Failed(EBUSY);
    // A new tty: the open raises DTR and RTS (the speed is not B0); the inputs stay as they are.
    open_ = true;
    unplugged_ = false;
    lines_ |= TIOCM_DTR | TIOCM_RTS;
    UpdateReadyLocked();
    return ready_;
  }
  int Close(int fd) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Begin("Close");
    if (fd != ready_ || !open_) return Failed(EBADF);
    open_ = false;  // closing releases the handle even on a hung-up tty
    lines_ &= ~(TIOCM_DTR | TIOCM_RTS);  // HUPCL
    received_.clear();
    UpdateReadyLocked();
    return 0;
  }
  int IsTty(int fd) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("IsTty", fd)) {
      Failed(error);
      return 0;
    }
    return 1;
  }
  int Lock(int fd, int) override { return Simple("Lock", fd); }
  int SetExclusive(int fd) override { return Simple("SetExclusive", fd); }
  int GetAttributes(int fd, termios& tio) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("GetAttributes", fd)) return Failed(error);
    tio = attributes_;
    return 0;
  }
  int SetAttributes(int fd, const termios& tio) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("SetAttributes", fd)) return Failed(error);
    const termios before = attributes_;
    attributes_ = tio;
    if (keepSpeed_) {
      attributes_.c_cflag = (tio.c_cflag & ~CBAUD) | (before.c_cflag & CBAUD);
      attributes_.c_ispeed = before.c_ispeed;
      attributes_.c_ospeed = before.c_ospeed;
    }
    return 0;
  }
  int ModemBits(int fd, int& lines) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("ModemBits", fd)) return Failed(error);
    lines = lines_;
    return 0;
  }
  int SetModemBits(int fd, int lines) override { return ChangeOutputs("SetModemBits", fd, lines, true); }
  int ClearModemBits(int fd, int lines) override { return ChangeOutputs("ClearModemBits", fd, lines, false); }
  int WaitModemChange(int fd, int lines) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (const int error = Check("WaitModemChange", fd)) return Failed(unplugged_ ? unplugWaitErrno_ : error);
    if (!beforeNextWait_.empty()) {
      for (const Change& change : beforeNextWait_) SetInputLocked(change.line, change.on);
      beforeNextWait_.clear();
      NoteChangeLocked();
    }
    const serial_icounter_struct start = counts_;
    const int startLines = lines_;
    ++waiters_;
    waiterGeneration_ = generation_;
    stateChanged_.notify_all();
    int result = 0;
    for (;;) {
      if (unplugged_) {  // other calls may have been logged meanwhile: an entry of its own
        log_.push_back("WaitModemChange failed " + ErrnoName(unplugWaitErrno_));
        errno = unplugWaitErrno_;
        result = -1;
        break;
      }
      if (ChangedSince(start, startLines, lines)) break;
      lock.unlock();
      pollfd changes{changes_, POLLIN, 0};
      const int ready = poll(&changes, 1, -1);  // a signal ends it with EINTR
      const int pollErrno = errno;
      lock.lock();
      if (ready < 0 && pollErrno == EINTR) {
        log_.push_back("WaitModemChange interrupted");
        errno = EINTR;
        result = -1;
        break;
      }
      Consume(changes_);
    }
    --waiters_;
    stateChanged_.notify_all();
    return result;
  }
  int InterruptCounts(int fd, serial_icounter_struct& counts) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("InterruptCounts", fd)) return Failed(error);
    counts = counts_;
    return 0;
  }
  int OutputQueue(int fd, int& bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("OutputQueue", fd)) return Failed(error);
    bytes = 0;  // sent at once
    return 0;
  }
  int Flush(int fd, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("Flush", fd)) return Failed(error);
    received_.clear();
    UpdateReadyLocked();
    return 0;
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unplugged_ && fd == ready_) {
      Begin("Read");
      return 0;  // a hung-up tty reads as end of file
    }
    if (const int error = Check("Read", fd)) return Failed(error);
    if (received_.empty()) return Failed(EAGAIN);
    const std::size_t n = std::min(size, received_.size());
    std::memcpy(buffer, received_.data(), n);
    received_.erase(0, n);
    UpdateReadyLocked();
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int fd, const void* bytes, std::size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check("Write", fd)) return Failed(error);
    sent_.append(static_cast<const char*>(bytes), size);
    return static_cast<ssize_t>(size);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Begin("Poll");
      if (const int error = FailureFor("Poll")) return Failed(error);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pollingWithoutLimit_ = timeoutMs < 0;
      stateChanged_.notify_all();
    }
    // The tty's descriptor is readable while there is something to report, so the real poll()
    // wakes for it as for the device's own eventfds.
    const int ready = poll(fds, count, timeoutMs);
    std::lock_guard<std::mutex> lock(mutex_);
    pollingWithoutLimit_ = false;
    if (ready < 0) return ready;
    int result = 0;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd == ready_) {
        short events = 0;
        if (unplugged_) {
          events = POLLHUP | POLLERR;
        } else {
          if (!received_.empty()) events |= POLLIN;
          events |= POLLOUT;
        }
        fds[i].revents = static_cast<short>(events & (fds[i].events | POLLHUP | POLLERR));
      }
      if (fds[i].revents) ++result;
    }
    return result;
  }

 private:
  // Counts and logs a call; returns the errno it is to fail with, or 0.
  int Begin(const std::string& method) {
    ++callCounts_[method];
    log_.push_back(method);
    stateChanged_.notify_all();
    return FailureFor(method);
  }
  int FailureFor(const std::string& method) {
    const auto once = failOnce_.find(method);
    if (once != failOnce_.end() && once->second.call == callCounts_[method]) {
      const int error = once->second.errnoValue;
      failOnce_.erase(once);
      return error;
    }
    const auto always = failAlways_.find(method);
    return always == failAlways_.end() ? 0 : always->second;
  }
  // Begin() for a call on the tty, which fails on a wrong or hung-up descriptor.
  int Check(const std::string& method, int fd) {
    const int error = Begin(method);
    if (fd != ready_ || !open_) return EBADF;
    if (unplugged_) return unplugErrno_;
    return error;
  }
  int Failed(int errnoValue) {
    log_.back() += std::string(" failed ") + ErrnoName(errnoValue);
    errno = errnoValue;
    return -1;
  }
  int Simple(const std::string& method, int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const int error = Check(method, fd)) return Failed(error);
    return 0;
  }
  int ChangeOutputs(const std::string& method, int fd, int lines, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int error = Check(method, fd);
    log_.back() += LineNames(lines);
    if (error) return Failed(error);
    lines_ = on ? (lines_ | lines) : (lines_ & ~lines);
    return 0;
  }

  void SetInputLocked(int line, bool on) {
    if (((lines_ & line) != 0) == on) return;
    lines_ = on ? (lines_ | line) : (lines_ & ~line);
    if (line == TIOCM_CTS) ++counts_.cts;
    if (line == TIOCM_DSR) ++counts_.dsr;
    if (line == TIOCM_CD) ++counts_.dcd;
    if (line == TIOCM_RNG) ++counts_.rng;
  }
  void NoteChangeLocked() {
    ++generation_;
    const std::uint64_t one = 1;
    (void)!write(changes_, &one, sizeof one);
    UpdateReadyLocked();
    stateChanged_.notify_all();
  }
  static bool ChangedSince(const serial_icounter_struct& start, int startLines, int mask, const serial_icounter_struct& now, int lines) {
    return ((mask & TIOCM_CTS) && now.cts != start.cts) || ((mask & TIOCM_DSR) && now.dsr != start.dsr) ||
           ((mask & TIOCM_CD) && now.dcd != start.dcd) || ((mask & TIOCM_RNG) && now.rng != start.rng) ||
           ((lines ^ startLines) & mask);
  }
  bool ChangedSince(const serial_icounter_struct& start, int startLines, int mask) const {
    return ChangedSince(start, startLines, mask, counts_, lines_);
  }
  // The tty's descriptor is readable exactly while bytes wait or the tty is hung up.
  void UpdateReadyLocked() {
    const bool shouldBeReady = unplugged_ || !received_.empty();
    if (shouldBeReady == readySignalled_) return;
    if (shouldBeReady) {
      const std::uint64_t one = 1;
      (void)!write(ready_, &one, sizeof one);
    } else {
      Consume(ready_);
    }
    readySignalled_ = shouldBeReady;
  }
  static void Consume(int eventFd) {
    std::uint64_t count = 0;
    (void)!read(eventFd, &count, sizeof count);
  }
  static std::string LineNames(int lines) {
    std::string names;
    if (lines & TIOCM_DTR) names += " DTR";
    if (lines & TIOCM_RTS) names += " RTS";
    return names;
  }
  static std::string ErrnoName(int errnoValue) {
    switch (errnoValue) {
      case EIO: return "EIO";
      case ENODEV: return "ENODEV";
      case ENXIO: return "ENXIO";
      case ENOENT: return "ENOENT";
      case ENOTTY: return "ENOTTY";
      case EINVAL: return "EINVAL";
      case EBUSY: return "EBUSY";
      case EAGAIN: return "EAGAIN";
      case EBADF: return "EBADF";
      case EPROTO: return "EPROTO";
      default: return std::to_string(errnoValue);
    }
  }

  struct OnceFailure {
    int call;
    int errnoValue;
  };

  mutable std::mutex mutex_;
  std::condition_variable stateChanged_;
  const int ready_;    // the tty's descriptor
  const int changes_;  // eventfd: an input line changed or the tty hung up
  bool readySignalled_ = false;
  bool present_ = true;
  bool open_ = false;
  bool unplugged_ = false;
  bool keepSpeed_ = false;
  int unplugErrno_ = EIO;
  int unplugWaitErrno_ = EIO;
  int lines_ = 0;
  serial_icounter_struct counts_{};
  std::vector<Change> beforeNextWait_;
  termios attributes_{};
  std::string received_;
  std::string sent_;
  unsigned generation_ = 0;  // counts line changes
  int waiters_ = 0;
  bool pollingWithoutLimit_ = false;  // a Poll call is blocked with no time limit
  unsigned waiterGeneration_ = 0;  // generation_ when the latest wait started
  std::map<std::string, int> callCounts_;
  std::map<std::string, OnceFailure> failOnce_;
  std::map<std::string, int> failAlways_;
  std::vector<std::string> log_;
};
