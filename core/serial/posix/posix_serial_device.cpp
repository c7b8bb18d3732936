#include "serial/posix/posix_serial_device.h"

#include "serial/posix/termios_line_settings.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kOpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int kWatchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;
constexpr milliseconds kDrainPollInterval{2};      // while the output queue empties
constexpr milliseconds kWakeSignalRepeat{10};      // until the watcher has noticed the stop

// The signal that ends the watcher's TIOCMIWAIT (which neither close() nor a hang-up ends).
// Its handler does nothing and is installed without SA_RESTART, so the ioctl returns EINTR.
// It is only ever sent to the watcher thread with pthread_kill.
int WakeSignal() { return SIGRTMIN + 4; }

void IgnoreSignal(int) {}

void InstallWakeSignalHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked ioctl must return
    sigaction(WakeSignal(), &action, nullptr);
  });
}

bool MeansNoModemLines(int errnoValue) { return errnoValue == ENOTTY || errnoValue == EINVAL; }
bool MeansDeviceGone(int errnoValue) { return errnoValue == EIO || errnoValue == ENXIO || errnoValue == ENODEV; }

// The layer's text for the operator, and the errno of the call that failed as its cause (none for
// a refusal of our own).
[[noreturn]] void Fail(const char* text, int errnoValue = 0) {
  throw SerialError(text, errnoValue != 0 ? ErrnoCause(errnoValue) : SystemCause{});
}

const char* OpenFailureText(int errnoValue) {
  switch (errnoValue) {
    case EBUSY:
    case EACCES:  // held by another user's TIOCEXCL, or no right to it: in use by others for us
    case EPERM:
    case EWOULDBLOCK:
      return serial_text::kBusyPort;
    default:  // ENOENT, ENODEV, ENXIO, ENOTDIR, EISDIR ...: no usable port of that name
      return serial_text::kMissingPort;
  }
}

bool CountsDiffer(const serial_icounter_struct& a, const serial_icounter_struct& b) {
  return a.cts != b.cts || a.dsr != b.dsr || a.dcd != b.dcd || a.rng != b.rng;
}

void Signal(int eventFd) {
  const std::uint64_t one = 1;
  while (write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Drain(int eventFd) {
  std::uint64_t count = 0;
  while (read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::unique_ptr<PosixSerialDevice> PosixSerialDevice::Open(const std::string& path, const LineSettings& settings,
                                                           PosixDeviceOptions options) {
  if (path.empty()) Fail(serial_text::kMissingPort);
  if (!options.tty) options.tty = RealTtySystem();
  const int fd = options.tty->Open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    const int error = errno;
    Fail(OpenFailureText(error), error);
  }
  // From here the device object owns the descriptor and releases it if a step fails.
  std::unique_ptr<PosixSerialDevice> device(new PosixSerialDevice(fd, options));
  device->SetUp(settings);
  return device;
}

PosixSerialDevice::PosixSerialDevice(int fd, PosixDeviceOptions options)
    : options_(std::move(options)), tty_(*options_.tty), fd_(fd) {}

PosixSerialDevice::~PosixSerialDevice() {
  StopWatching();
  // The last close of a tty drops DTR and RTS (HUPCL) and ends the advisory lock.
  tty_.Close(fd_);
  if (interruptFd_ >= 0) close(interruptFd_);
  if (modemWakeFd_ >= 0) close(modemWakeFd_);
}

void PosixSerialDevice::SetUp(const LineSettings& settings) {
  // Regular files, /dev/null and the like open fine but are no serial port.
  if (!tty_.IsTty(fd_)) Fail(serial_text::kMissingPort, ENOTTY);

  // Exclusive use: TIOCEXCL refuses other openers except privileged ones (root bypasses it);
  // the advisory lock also refuses other instances of this program running as root.
  if (tty_.Lock(fd_, LOCK_EX | LOCK_NB) < 0) Fail(serial_text::kBusyPort, errno);
  if (tty_.SetExclusive(fd_) < 0) Fail(serial_text::kBusyPort, errno);

  errno = 0;  // a speed the tty has no setting for fails without a system call
  if (!ApplyLineSettings(tty_, fd_, settings)) Fail(serial_text::kSetCommState, errno);

  // The open already raised DTR and RTS (the kernel does so whenever the speed is not B0);
  // raise them explicitly so both are on whatever the driver did.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (tty_.SetModemBits(fd_, lines) < 0 && !MeansNoModemLines(errno)) Fail(serial_text::kSetCommState, errno);
  if (tty_.ModemBits(fd_, reportedLines_) == 0) {
    hasLines_ = true;
  } else if (!MeansNoModemLines(errno)) {
    Fail(serial_text::kSetCommState, errno);
  }

  interruptFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  modemWakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (interruptFd_ < 0 || modemWakeFd_ < 0) Fail(serial_text::kSetupComm, errno);
  if (hasLines_) StartWatching();
}

void PosixSerialDevice::StartWatching() {
  // The counters and states read now are the baseline: the states the lines have at open are
  // never reported, only later changes.
  switch (options_.strongestWatch) {
    case ModemWatch::kNoLines:
      return;
    case ModemWatch::kPolling:
      watch_ = ModemWatch::kPolling;
      return;
    case ModemWatch::kInterruptCounts:
      if (tty_.InterruptCounts(fd_, reportedCounts_) == 0) {
        watch_ = ModemWatch::kInterruptCounts;
        break;
      }
      [[fallthrough]];
    case ModemWatch::kInterruptStatus:
      watch_ = ModemWatch::kInterruptStatus;  // whether TIOCMIWAIT works the watcher finds out
      break;
  }
  InstallWakeSignalHandler();
  ArmRecheck();
  try {
    watcher_ = std::thread(&PosixSerialDevice::WatchLoop, this, reportedCounts_);
  } catch (const std::system_error& e) {
    Fail(serial_text::kSetupComm, e.code().value());
  }
}

void PosixSerialDevice::StopWatching() {
  if (!watcher_.joinable()) return;
  stopWatcher_ = true;
  {
    std::unique_lock<std::mutex> lock(watcherMutex_);
    // Repeated, because a signal that arrives just before the ioctl starts waiting is lost.
    while (!watcherDone_) {
      pthread_kill(watcher_.native_handle(), WakeSignal());
      watcherEnded_.wait_for(lock, kWakeSignalRepeat);
    }
  }
  watcher_.join();
}

void PosixSerialDevice::WatchLoop(serial_icounter_struct seen) {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, WakeSignal());
  pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);

  while (!stopWatcher_) {
    if (watch_ == ModemWatch::kInterruptCounts) {
      // A change since the last wake-up, possibly while the waiter was busy: report it now.
      serial_icounter_struct now{};
      if (tty_.InterruptCounts(fd_, now) < 0) {
        NoteFailure(errno);
        watchFailed_ = true;
        break;
      }
      if (CountsDiffer(now, seen)) {
        seen = now;
        WakeWaiter();
        continue;
      }
    }
    if (tty_.WaitModemChange(fd_, kWatchedLines) == 0) {
      WakeWaiter();
      continue;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (MeansNoModemLines(error)) {
      watch_ = ModemWatch::kPolling;  // the driver cannot wait for changes
    } else {
      NoteFailure(error);
      watchFailed_ = true;
    }
    break;
  }
  WakeWaiter();  // lets the waiter see a mode change or failure
  std::lock_guard<std::mutex> lock(watcherMutex_);
  watcherDone_ = true;
  watcherEnded_.notify_all();
}

void PosixSerialDevice::WakeWaiter() { Signal(modemWakeFd_); }

void PosixSerialDevice::NoteFailure(int errnoValue) {
  if (MeansDeviceGone(errnoValue)) hungUp_ = true;
}

bool PosixSerialDevice::IsHungUp() const { return hungUp_; }

void PosixSerialDevice::ChangeLines(int lines, bool on) {
  if ((on ? tty_.SetModemBits(fd_, lines) : tty_.ClearModemBits(fd_, lines)) == 0) return;
  const int error = errno;
  if (!hasLines_ && MeansNoModemLines(error)) return;  // pseudo-terminal: nothing to drive
  NoteFailure(error);
  Fail(serial_text::kEscapeCommFunction, error);
}

void PosixSerialDevice::SetDtr(bool on) { ChangeLines(TIOCM_DTR, on); }
void PosixSerialDevice::SetRts(bool on) { ChangeLines(TIOCM_RTS, on); }

void PosixSerialDevice::Write(const std::string& bytes) {
  const auto deadline = Clock::now() + kWriteLimitBase + kWriteLimitPerByte * static_cast<int>(bytes.size());
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = tty_.Write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      const int error = errno;
      NoteFailure(error);
      Fail(serial_text::kWrite, error);
    }
    // The output buffer is full: wait for room, within the time-out.
    pollfd room{fd_, POLLOUT, 0};
    const int ready = tty_.Poll(&room, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      if (room.revents & (POLLERR | POLLHUP)) hungUp_ = true;
      Fail(serial_text::kWrite);
    }
  }
  // Then until the driver has sent it all. (tcdrain would wait without a time-out.)
  for (;;) {
    int queued = 0;
    if (tty_.OutputQueue(fd_, queued) < 0) {
      const int error = errno;
      if (MeansNoModemLines(error)) return;  // the driver cannot tell: handed over is sent
      NoteFailure(error);
      Fail(serial_text::kWrite, error);
    }
    if (queued == 0) return;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) Fail(serial_text::kWrite);
    std::this_thread::sleep_for(std::min(milliseconds(left), kDrainPollInterval));
  }
}

std::string PosixSerialDevice::Read(std::size_t maxBytes) {
  std::string bytes(maxBytes, '\0');
  for (;;) {
    const ssize_t n = tty_.Read(fd_, bytes.data(), maxBytes);
    if (n >= 0) {  // 0: nothing has arrived (or hung up, which poll() reports)
      bytes.resize(static_cast<std::size_t>(n));
      return bytes;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return {};
    const int error = errno;
    NoteFailure(error);
    Fail(serial_text::kRead, error);
  }
}

void PosixSerialDevice::Purge() {
  if (tty_.Flush(fd_, TCIOFLUSH) == 0) return;
  const int error = errno;
  NoteFailure(error);
  Fail(serial_text::kPurgeComm, error);
}

int PosixSerialDevice::ReadLines(const char* failureText) {
  int lines = 0;
  if (tty_.ModemBits(fd_, lines) == 0) return lines;
  const int error = errno;
  if (!hasLines_ && MeansNoModemLines(error)) return 0;
  NoteFailure(error);
  Fail(failureText, error);
}

ModemStatus PosixSerialDevice::GetModemStatus() {
  const int lines = ReadLines(serial_text::kGetCommModemStatus);
  ModemStatus status;
  status.cts = (lines & TIOCM_CTS) != 0;
  status.dsr = (lines & TIOCM_DSR) != 0;
  status.ring = (lines & TIOCM_RNG) != 0;
  status.dcd = (lines & TIOCM_CD) != 0;
  return status;
}

void PosixSerialDevice::InterruptWait() { Signal(interruptFd_); }

int PosixSerialDevice::PollTimeoutMs() {
  switch (watch_.load()) {
    case ModemWatch::kNoLines:
      return -1;
    case ModemWatch::kPolling:
      return static_cast<int>(std::max<long long>(1, options_.modemPollInterval.count()));
    case ModemWatch::kInterruptCounts:
    case ModemWatch::kInterruptStatus:
      break;
  }
  if (!recheckDue_) return -1;
  const auto left = std::chrono::duration_cast<milliseconds>(recheckAt_ - Clock::now()).count();
  if (left > 0) return static_cast<int>(left);
  recheckDue_ = false;  // this poll is the recheck: the lines are compared after it whatever wakes it
  return 0;
}

void PosixSerialDevice::ArmRecheck() {
  if (options_.modemRecheck.count() <= 0) return;
  recheckAt_ = Clock::now() + options_.modemRecheck;
  recheckDue_ = true;
}

unsigned PosixSerialDevice::CollectModemEvents() {
  const ModemWatch watch = watch_;
  if (watch == ModemWatch::kNoLines) return kEventNone;
  unsigned events = kEventNone;
  try {
    if (watch == ModemWatch::kInterruptCounts) {
      serial_icounter_struct now{};
      if (tty_.InterruptCounts(fd_, now) < 0) {
        NoteFailure(errno);
        return kEventError;
      }
      if (now.cts != reportedCounts_.cts) events |= kEventCts;
      if (now.dsr != reportedCounts_.dsr) events |= kEventDsr;
      if (now.dcd != reportedCounts_.dcd) events |= kEventDcd;
      // A ring is the trailing edge of RI. (The 8250 counts only that edge; USB adapters count
      // both, so the state tells which one it was.)
      if (now.rng != reportedCounts_.rng && !(ReadLines(serial_text::kGetCommModemStatus) & TIOCM_RNG))
        events |= kEventRing;
      reportedCounts_ = now;
    } else {
      const int lines = ReadLines(serial_text::kGetCommModemStatus);
      const int changed = lines ^ reportedLines_;
      if (changed & TIOCM_CTS) events |= kEventCts;
      if (changed & TIOCM_DSR) events |= kEventDsr;
      if (changed & TIOCM_CD) events |= kEventDcd;
      if ((reportedLines_ & TIOCM_RNG) && !(lines & TIOCM_RNG)) events |= kEventRing;
      reportedLines_ = lines;
    }
  } catch (const SerialError&) {
    return events | kEventError;
  }
  return events;
}

unsigned PosixSerialDevice::WaitForEvents() {
  for (;;) {
    pollfd fds[] = {{fd_, POLLIN, 0}, {interruptFd_, POLLIN, 0}, {modemWakeFd_, POLLIN, 0}};
    const int ready = tty_.Poll(fds, 3, PollTimeoutMs());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kEventError;
    }
    const bool interrupted = fds[1].revents != 0;  // stays so for every later call
    if (fds[2].revents) {
      Drain(modemWakeFd_);
      ArmRecheck();  // the watcher goes back to waiting now
    }
    unsigned events = CollectModemEvents();
    if (watchFailed_) events |= kEventError;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      hungUp_ = true;  // an unplugged adapter, or the far end of a pseudo-terminal closed
      events |= kEventError;
    } else if (fds[0].revents & POLLIN) {
      events |= kEventRxChar;
    }
    // What has happened is still reported when interrupted (a close handles it).
    if (events != kEventNone || interrupted) return events;
  }
}
