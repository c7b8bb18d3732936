#pragma once
// A Linux tty used as the serial port: on-board UARTs, USB serial adapters, pseudo-terminals.
//
// Line changes are noticed by a watcher thread blocked in TIOCMIWAIT (woken by the UART's
// modem-status interrupt), with TIOCGICOUNT telling which lines changed, so that a short pulse
// such as the trailing edge of a ring is not lost. Drivers without TIOCMIWAIT are polled with
// TIOCMGET; pseudo-terminals have no modem lines and carry data only. Which one applies is found
// out at run time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <linux/serial.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/posix/tty_system.h"
#include "serial/serial_device.h"

// How line changes are noticed.
enum class ModemWatch {
  kNoLines,          // a pseudo-terminal: no modem lines, nothing to watch
  kInterruptCounts,  // TIOCMIWAIT wakes, the interrupt counters say which lines changed
  kInterruptStatus,  // TIOCMIWAIT wakes, the line states are compared (no counters: pl2303)
  kPolling,          // TIOCMGET every modemPollInterval (no TIOCMIWAIT: cp210x)
};

struct PosixDeviceOptions {
  // TIOCMIWAIT takes its own snapshot of the counters when it starts waiting, so a change in
  // the instant between the watcher's last look and that snapshot is only noticed at the next
  // change. The lines are therefore compared once more this long after each time the watcher
  // went back to waiting (it has long been waiting by then); after that, nothing wakes the port
  // until the driver does. Zero: never (used by the tests that must prove the waking path on its
  // own).
  std::chrono::milliseconds modemRecheck{1000};
  // How often the lines are read on a driver that cannot wait for a change (kPolling). The
  // choice is explained in tests/serial/README.md.
  std::chrono::milliseconds modemPollInterval{100};
  // The best way to use when the driver supports it. Tests use the weaker ways on a UART that
  // supports them all, as drivers without counters or without waiting need them.
  ModemWatch strongestWatch = ModemWatch::kInterruptCounts;
  // The system calls on the tty; none: the real ones. Tests put a stand-in tty here.
  std::shared_ptr<TtySystem> tty;
};

class PosixSerialDevice final : public SerialDevice {
 public:
  // Opens `path` for exclusive use and sets the line up; throws SerialError with the layer's
  // texts (a missing path or anything that is not a tty is a missing port).
  static std::unique_ptr<PosixSerialDevice> Open(const std::string& path, const LineSettings& settings,
                                                 PosixDeviceOptions options = {});
  ~PosixSerialDevice() override;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  // On a pseudo-terminal (no modem lines) DTR and RTS requests succeed and drive nothing, so
  // that the program can be used on one for data.
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void Write(const std::string& bytes) override;
  std::string Read(std::size_t maxBytes) override;
  void Purge() override;
  ModemStatus GetModemStatus() override;
  unsigned WaitForEvents() override;
  void InterruptWait() override;
  bool IsHungUp() const override;

  ModemWatch Watch() const { return watch_; }

 private:
  PosixSerialDevice(int fd, PosixDeviceOptions options);  // options.tty set
  void SetUp(const LineSettings& settings);
  void StartWatching();
  void StopWatching();
  void WatchLoop(serial_icounter_struct seen);
  void WakeWaiter();
  void ChangeLines(int lines, bool on);
  int ReadLines(const char* failureText);
  unsigned CollectModemEvents();
  int PollTimeoutMs();
  void ArmRecheck();
  void NoteFailure(int errnoValue);

  const PosixDeviceOptions options_;  // options_.tty is always set
  TtySystem& tty_;
  const int fd_;
  int interruptFd_ = -1;  // eventfd: InterruptWait() was called (stays readable)
  int modemWakeFd_ = -1;  // eventfd: the watcher saw a line change
  bool hasLines_ = false;
  std::atomic<ModemWatch> watch_{ModemWatch::kNoLines};
  std::atomic<bool> hungUp_{false};
  std::atomic<bool> watchFailed_{false};

  // Owned by the thread that calls WaitForEvents(): the state last reported.
  serial_icounter_struct reportedCounts_{};
  int reportedLines_ = 0;
  std::chrono::steady_clock::time_point recheckAt_{};  // the one comparison still due, if any
  bool recheckDue_ = false;

  std::thread watcher_;
  std::atomic<bool> stopWatcher_{false};
  std::mutex watcherMutex_;
  std::condition_variable watcherEnded_;
  bool watcherDone_ = false;
};
