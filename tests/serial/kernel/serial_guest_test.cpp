// The serial layer against the real Linux 8250 driver. Runs inside a throw-away emulated guest
// (run_kernel_serial_test.sh boots it) on the guest's second UART in loopback mode, where the
// UART wires DTR to DSR, RTS to CTS, OUT1 to RI and OUT2 to DCD. Prints one line per check,
// "SERIALTEST: PASS <name>" or "SERIALTEST: FAIL <name> (<details>)", then
// "SERIALTEST: ALL PASS" or "SERIALTEST: FAILED"; exits 0 only when all passed.
//
// The device is opened without the periodic recheck of the interrupt counters, so every line
// event seen here came through TIOCMIWAIT, woken by the UART's modem-status interrupt.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "queue_poster.h"
#include "serial/com_port.h"
#include "serial/port_names.h"
#include "serial/posix/posix_serial_device.h"

#ifndef TIOCM_OUT1
#define TIOCM_OUT1 0x2000
#endif
#ifndef TIOCM_OUT2
#define TIOCM_OUT2 0x4000
#endif
#ifndef TIOCM_LOOP
#define TIOCM_LOOP 0x8000
#endif

namespace {

using std::chrono::milliseconds;

constexpr const char* kDefaultPort = "/dev/ttyS1";
constexpr const char* kConsolePort = "/dev/ttyS0";  // the guest's console: never touched
constexpr unsigned kWholeRunLimitSeconds = 300;    // hang guard for the whole program
constexpr milliseconds kEventLimit{20000};         // hang guard per expected event
// After a handled event the watcher needs a moment to get back into TIOCMIWAIT (the guest's
// time is virtual, so this does not depend on the host's load).
constexpr milliseconds kSettle{20};
constexpr milliseconds kSlowSettle{400};  // several of the polling interval
// Bochs raises a stale receive time-out about 16 character times after received data; it must
// come while the port is still open, or the next open of the port gets no interrupts.
constexpr milliseconds kAfterDataQuiet{100};

int failures = 0;

void Report(const std::string& name, bool passed, const std::string& details = {}) {
  if (!passed) ++failures;
  std::printf("SERIALTEST: %s %s%s%s%s\n", passed ? "PASS" : "FAIL", name.c_str(), details.empty() ? "" : " (",
              details.c_str(), details.empty() ? "" : ")");
  std::fflush(stdout);
}

void OnHang(int) {
  static const char text[] = "SERIALTEST: FAIL hang (the whole run took too long)\nSERIALTEST: FAILED\n";
  const ssize_t ignored = write(STDOUT_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

// The line events as the port's handlers saw them, e.g. "dsr1", "cts0", "ring", "rx80".
class EventLog {
 public:
  SerialEventHandlers Handlers(SerialPort& port) {
    SerialEventHandlers handlers;
    handlers.ring = [this] { Add("ring"); };
    handlers.ctsChanged = [this](bool on) { Add(on ? "cts1" : "cts0"); };
    handlers.dsrChanged = [this](bool on) { Add(on ? "dsr1" : "dsr0"); };
    handlers.dcdChanged = [this](bool on) { Add(on ? "dcd1" : "dcd0"); };
    handlers.receiveBufferNearlyFull = [this, &port] {
      Add("rx80");
      received += port.ReadText(100000);
    };
    return handlers;
  }
  void Clear() { events.clear(); }
  bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
  std::string Text() const {
    std::string text;
    for (const auto& e : events) text += (text.empty() ? "" : " ") + e;
    return text.empty() ? "no events" : text;
  }

  std::vector<std::string> events;
  std::string received;

 private:
  void Add(const std::string& event) { events.push_back(event); }
};

std::string OpenFailure(const std::string& path) {
  try {
    PosixSerialDevice::Open(path, LineSettings{});
  } catch (const SerialError& e) {
    return e.what();
  }
  return "opened";
}

// A second opener running as an unprivileged user: the kernel's TIOCEXCL must refuse it.
bool RefusedForNobody(const std::string& path) {
  chmod(path.c_str(), 0666);  // so that only the exclusive open can refuse it
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) < 0 || setresgid(kNobody, kNobody, kNobody) < 0 || setresuid(kNobody, kNobody, kNobody) < 0)
      _exit(3);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd < 0 && errno == EBUSY ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class GuestTest {
 public:
  explicit GuestTest(std::string path)
      : path_(std::move(path)), port_(poster_, [this](const std::string& name, const LineSettings& settings) {
          PosixDeviceOptions options;
          options.modemRecheck = milliseconds(0);  // events only through TIOCMIWAIT
          options.strongestWatch = watch_;
          auto device = PosixSerialDevice::Open(DevicePathForPortName(name), settings, options);
          device_ = device.get();
          return device;
        }) {
    port_.SetEventHandlers(log_.Handlers(port_));
    port_.SetPortName(path_);
  }

  void Run() {
    OpenAndCheckExclusive();
    if (!port_.IsOpen()) return;
    EnterLoopback();
    LineChanges();
    RingEdge();
    DataAndEightyPercent();
    CloseWhileWatching();
    ReopenStillGetsInterrupts();
    // What drivers without interrupt counters (pl2303, ch341) or without TIOCMIWAIT (cp210x) get.
    // Without counters only the line states tell what changed, and the 8250 wakes TIOCMIWAIT
    // for RI's trailing edge alone, so no ring is seen that way here (those drivers wake for
    // both edges).
    WeakerWatch(ModemWatch::kInterruptStatus, "interrupt_status", false);
    WeakerWatch(ModemWatch::kPolling, "polling", true);
    LeaveLoopback();
  }

 private:
  void OpenAndCheckExclusive() {
    try {
      port_.Open();
    } catch (const SerialError& e) {
      Report("open", false, e.what());
      return;
    }
    Report("open", port_.IsOpen());
    Report("watch_by_interrupt_counts", device_->Watch() == ModemWatch::kInterruptCounts,
           "TIOCMIWAIT with TIOCGICOUNT expected on an 8250");
    const std::string second = OpenFailure(path_);
    Report("second_open_as_root_refused_by_lock", second == serial_text::kBusyPort, second);
    Report("second_open_as_nobody_refused_by_tiocexcl", RefusedForNobody(path_));
  }

  // A second descriptor of the same UART drives the lines the port does not: LOOP and OUT1.
  // (Root passes the exclusive open; the advisory lock is not asked for.)
  void EnterLoopback() {
    control_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    Report("control_descriptor", control_ >= 0, control_ >= 0 ? "" : std::strerror(errno));
    // OUT2 gates the UART's interrupt on PC-style ports: it stays set throughout.
    int lines = TIOCM_LOOP | TIOCM_OUT2;
    ioctl(control_, TIOCMBIS, &lines);
    lines = TIOCM_OUT1;
    ioctl(control_, TIOCMBIC, &lines);
    Settle();
    log_.Clear();
  }

  void Step(const std::string& name, const std::function<void()>& change, const std::string& expected) {
    log_.Clear();
    change();
    const bool seen = poster_.RunUntil([&] { return log_.Has(expected); }, kEventLimit);
    Report(name, seen, "expected " + expected + ", saw " + log_.Text());
    Settle();
  }

  void LineChanges() {
    Step("dtr_off_gives_dsr_off", [&] { port_.SetDtr(false); }, "dsr0");
    Step("dtr_on_gives_dsr_on", [&] { port_.SetDtr(true); }, "dsr1");
    Step("rts_off_gives_cts_off", [&] { port_.SetRts(false); }, "cts0");
    Step("rts_on_gives_cts_on", [&] { port_.SetRts(true); }, "cts1");
  }

  void RingEdge() {
    log_.Clear();
    ControlLines(TIOCMBIS, TIOCM_OUT1);  // RI on: the 8250 does not report this edge
    Settle();
    Report("ri_rising_edge_is_no_ring", !log_.Has("ring"), log_.Text());
    Step("ri_falling_edge_gives_ring", [&] { ControlLines(TIOCMBIC, TIOCM_OUT1); }, "ring");
  }

  void DataAndEightyPercent() {
    std::string sent;
    for (std::size_t i = 0; i < kReceive80PercentMark + 62; ++i) sent += char('A' + i % 26);
    log_.received.clear();
    bool wrote = true;
    try {
      port_.Write(sent);
    } catch (const SerialError& e) {
      wrote = false;
      Report("write", false, e.what());
    }
    if (wrote) Report("write", true);
    const bool fired = poster_.RunUntil([&] { return log_.Has("rx80"); }, kEventLimit);
    Report("rx80_event", fired && log_.received.size() >= kReceive80PercentMark,
           std::to_string(log_.received.size()) + " bytes read by the handler");
    poster_.RunUntil([&] {
      log_.received += port_.ReadText(100000);
      return log_.received.size() >= sent.size();
    }, kEventLimit);
    Report("data_looped_back", log_.received == sent, std::to_string(log_.received.size()) + " bytes");
    std::this_thread::sleep_for(kAfterDataQuiet);
    poster_.RunAll();
  }

  void CloseWhileWatching() {
    // DTR off changes DSR: the port's thread hands that batch over while the UI thread is busy
    // closing, which must run it rather than wait for the thread forever.
    log_.Clear();
    port_.SetDtr(false);
    const auto start = std::chrono::steady_clock::now();
    try {
      port_.Close();
    } catch (const SerialError& e) {
      Report("close", false, e.what());
    }
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    // Which of the changes the close's own steps cause the thread saw before the stop depends
    // on timing; those it handed over were run by the close, before any closure of the queue.
    Report("close_returns_while_the_thread_waits", !port_.IsOpen(),
           "took " + std::to_string(took.count()) + " ms; the close ran: " + log_.Text());
    poster_.RunAll();  // late closures do nothing
    const std::string again = OpenFailure(path_);
    Report("lock_released_by_close", again == "opened", again);
  }

  void ReopenStillGetsInterrupts() {
    log_.Clear();
    try {
      port_.Open();
    } catch (const SerialError& e) {
      Report("reopen", false, e.what());
      return;
    }
    Report("reopen", port_.IsOpen());
    // The open raised DTR and RTS again, which turned DSR and CTS on: those are the states at
    // open, not changes to report.
    Settle();
    Report("reopen_reports_no_initial_states", log_.events.empty(), log_.Text());
    Step("after_reopen_dtr_off_gives_dsr_off", [&] { port_.SetDtr(false); }, "dsr0");
    Step("after_reopen_rts_off_gives_cts_off", [&] { port_.SetRts(false); }, "cts0");
    try {
      port_.Close();
    } catch (const SerialError& e) {
      Report("close_after_reopen", false, e.what());
    }
  }

  void WeakerWatch(ModemWatch watch, const std::string& name, bool ringSeen) {
    watch_ = watch;
    log_.Clear();
    try {
      port_.Open();
    } catch (const SerialError& e) {
      Report(name + "_open", false, e.what());
      return;
    }
    Report(name + "_used", device_->Watch() == watch);
    Settle(kSlowSettle);
    Report(name + "_reports_no_initial_states", log_.events.empty(), log_.Text());
    Step(name + "_dtr_off_gives_dsr_off", [&] { port_.SetDtr(false); }, "dsr0");
    Step(name + "_dtr_on_gives_dsr_on", [&] { port_.SetDtr(true); }, "dsr1");
    Step(name + "_rts_off_gives_cts_off", [&] { port_.SetRts(false); }, "cts0");
    Step(name + "_rts_on_gives_cts_on", [&] { port_.SetRts(true); }, "cts1");
    if (ringSeen) {
      ControlLines(TIOCMBIS, TIOCM_OUT1);
      Settle(kSlowSettle);  // long enough for a poll to see RI on
      Step(name + "_ri_falling_edge_gives_ring", [&] { ControlLines(TIOCMBIC, TIOCM_OUT1); }, "ring");
    }
    try {
      port_.Close();
    } catch (const SerialError& e) {
      Report(name + "_close", false, e.what());
    }
  }

  void LeaveLoopback() {
    ControlLines(TIOCMBIC, TIOCM_LOOP | TIOCM_OUT1);
    tcflush(control_, TCIOFLUSH);
    close(control_);
  }

  void ControlLines(unsigned long request, int lines) {
    if (ioctl(control_, request, &lines) < 0) Report("control_lines", false, std::strerror(errno));
  }

  void Settle(milliseconds time = kSettle) {
    std::this_thread::sleep_for(time);
    poster_.RunAll();
  }

  const std::string path_;
  QueuePoster poster_;
  EventLog log_;
  PosixSerialDevice* device_ = nullptr;
  ModemWatch watch_ = ModemWatch::kInterruptCounts;  // how the next open watches the lines
  ComPort port_;
  int control_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : kDefaultPort;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (path == kConsolePort) {
    std::printf("SERIALTEST: refusing the console port %s\nSERIALTEST: FAILED\n", kConsolePort);
    return 2;
  }
  std::signal(SIGALRM, OnHang);
  alarm(kWholeRunLimitSeconds);
  std::printf("serial layer test on %s\n", path.c_str());
  GuestTest(path).Run();
  std::printf("SERIALTEST: %s\n", failures == 0 ? "ALL PASS" : "FAILED");
  std::fflush(stdout);
  tcdrain(STDOUT_FILENO);  // the serial console may still be sending
  return failures == 0 ? 0 : 1;
}
