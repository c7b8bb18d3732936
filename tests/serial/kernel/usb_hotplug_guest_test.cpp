// The port's return after a USB adapter is pulled and plugged back, on the real usbserial/ftdi_sio
// (QEMU's emulated FTDI adapter) or cdc-acm (a gadget on dummy_hcd) driver. Runs inside a
// throw-away guest booted by run_usb_hotplug_test.sh; the guest has no udev daemon, so udev's
// "kernel" source and sysfs are all there is, as on a minimal system.
//
// The program is the sequencer: it asks for each plug action ("@@HOST unplug s0",
// "@@HOST plug s1 A0000000" on the console for the host's QEMU monitor, or by running an action
// command in the guest for the gadget) and checks what the port object does by itself. Prints
// "HOTPLUGTEST: PASS <check>" / "HOTPLUGTEST: FAIL <check> (<details>)", the figures as
// "HOTPLUGTEST: FIGURE <name> <value>", then "HOTPLUGTEST: ALL PASS" or "HOTPLUGTEST: FAILED".
//
//   usb_hotplug_guest_test PREFIX [ACTION-COMMAND]    PREFIX: ttyUSB or ttyACM
//
// The device is opened without the periodic recheck of its line counters, so the only thing that
// can wake the port's thread at the unplug is the kernel's hang-up; the return is seen by the
// udev monitor's thread, which sleeps in poll() without a time-out.
#include <linux/netlink.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libudev_system.h"
#include "queue_poster.h"
#include "serial/com_port.h"
#include "serial/port_names.h"
#include "serial/posix/posix_serial_device.h"
#include "serial/posix/tty_return_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned kWholeRunLimitSeconds = 240;
constexpr milliseconds kEventLimit{30000};   // hang guard per expected event
constexpr milliseconds kLeftAlone{3000};     // how long a different adapter is watched
constexpr const char* kOurSerial = "A0000000";
constexpr const char* kOtherSerial = "B0000000";

std::string prefix = "ttyUSB";
const char* actionCommand = nullptr;
int failures = 0;
const Clock::time_point start = Clock::now();

double Seconds() { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Say(const std::string& text) {
  std::printf("HOTPLUGTEST: [%7.3f] %s\n", Seconds(), text.c_str());
  std::fflush(stdout);
}

void Report(const std::string& name, bool passed, const std::string& details = {}) {
  if (!passed) ++failures;
  std::printf("HOTPLUGTEST: %s %s%s%s%s\n", passed ? "PASS" : "FAIL", name.c_str(), details.empty() ? "" : " (",
              details.c_str(), details.empty() ? "" : ")");
  std::fflush(stdout);
}

void Figure(const std::string& name, double value) {
  std::printf("HOTPLUGTEST: FIGURE %s %.3f\n", name.c_str(), value);
  std::fflush(stdout);
}

void OnHang(int) {
  static const char text[] = "HOTPLUGTEST: FAIL hang (the whole run took too long)\nHOTPLUGTEST: FAILED\n";
  const ssize_t ignored = write(STDOUT_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

// Plug actions: on the console for the host, or by the guest's own action command.
void Action(const std::string& action) {
  if (actionCommand) {
    const std::string command = std::string(actionCommand) + " " + action;
    Say("running: " + command);
    if (std::system(command.c_str()) != 0) Say("the action failed");
    return;
  }
  std::printf("@@HOST %s\n", action.c_str());
  std::fflush(stdout);
  Say("asked the host: " + action);
}

// The kernel's tty add events with their arrival times, on a socket of our own: the time the
// device came back, against which the port's re-open is measured.
class AddEventClock {
 public:
  AddEventClock() {
    fd_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) fd_ = -1;
    if (fd_ >= 0) thread_ = std::thread(&AddEventClock::Run, this);
  }
  ~AddEventClock() {
    if (fd_ >= 0) {
      stop_ = true;
      thread_.join();
      close(fd_);
    }
  }
  // When the add event of `devName` last came; the epoch when none did.
  Clock::time_point LastAdd(const std::string& devName) {
    std::lock_guard<std::mutex> lock(mutex_);
    return devName == lastName_ ? lastAdd_ : Clock::time_point{};
  }
  // When the last remove event of a tty came.
  Clock::time_point LastRemove() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastRemove_;
  }

 private:
  void Run() {
    char buffer[8192];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;  // test harness only: lets the destructor end it
      const ssize_t n = recv(fd_, buffer, sizeof buffer - 1, 0);
      if (n <= 0) continue;
      const auto now = Clock::now();
      buffer[n] = 0;
      const bool add = std::strncmp(buffer, "add@", 4) == 0;
      if (!add && std::strncmp(buffer, "remove@", 7) != 0) continue;
      std::string devName, subsystem;
      for (char* s = buffer + std::strlen(buffer) + 1; s < buffer + n; s += std::strlen(s) + 1) {
        if (!std::strncmp(s, "DEVNAME=", 8)) devName = s + 8;
        if (!std::strncmp(s, "SUBSYSTEM=", 10)) subsystem = s + 10;
      }
      if (subsystem != "tty") continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!add) {
        lastRemove_ = now;
        continue;
      }
      lastName_ = "/dev/" + devName;
      lastAdd_ = now;
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string lastName_;
  Clock::time_point lastAdd_{};
  Clock::time_point lastRemove_{};
};

// The real tty calls, remembering the descriptors the devices hold so the test can read the
// driver's DTR and RTS with TIOCMGET and see that a lost device's descriptor was closed.
class WatchedTty final : public TtySystem {
 public:
  int Open(const char* path, int flags) override {
    const int fd = real_.Open(path, flags);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd >= 0) {
      openFd_ = fd;
      openPath_ = path;
      ++opens_;
    }
    return fd;
  }
  int Close(int fd) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (fd == openFd_) {
        openFd_ = -1;
        closedAt_ = Clock::now();
      }
    }
    return real_.Close(fd);
  }
  int HeldFd() {
    std::lock_guard<std::mutex> lock(mutex_);
    return openFd_;
  }
  Clock::time_point ClosedAt() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closedAt_;
  }
  int Opens() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
  }
  int IsTty(int fd) override { return real_.IsTty(fd); }
  int Lock(int fd, int operation) override { return real_.Lock(fd, operation); }
  int SetExclusive(int fd) override { return real_.SetExclusive(fd); }
  int GetAttributes(int fd, termios& tio) override { return real_.GetAttributes(fd, tio); }
  int SetAttributes(int fd, const termios& tio) override { return real_.SetAttributes(fd, tio); }
  int ModemBits(int fd, int& lines) override { return real_.ModemBits(fd, lines); }
  int SetModemBits(int fd, int lines) override { return real_.SetModemBits(fd, lines); }
  int ClearModemBits(int fd, int lines) override { return real_.ClearModemBits(fd, lines); }
  int WaitModemChange(int fd, int lines) override { return real_.WaitModemChange(fd, lines); }
  int InterruptCounts(int fd, serial_icounter_struct& counts) override { return real_.InterruptCounts(fd, counts); }
  int OutputQueue(int fd, int& bytes) override { return real_.OutputQueue(fd, bytes); }
  int Flush(int fd, int queues) override { return real_.Flush(fd, queues); }
  ssize_t Read(int fd, void* buffer, std::size_t size) override { return real_.Read(fd, buffer, size); }
  ssize_t Write(int fd, const void* bytes, std::size_t size) override { return real_.Write(fd, bytes, size); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return real_.Poll(fds, count, timeoutMs); }

 private:
  LinuxTtySystem real_;
  std::mutex mutex_;
  int openFd_ = -1;
  std::string openPath_;
  int opens_ = 0;
  Clock::time_point closedAt_{};
};

bool WaitForFile(const std::string& path, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (access(path.c_str(), F_OK) != 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(50));  // the harness waits for the first adapter
  }
  return true;
}

class HotplugRun {
 public:
  HotplugRun()
      : udev_(std::make_shared<LibudevSystem>()),
        port_(poster_,
              [this](const std::string& name, const LineSettings& settings) {
                PosixDeviceOptions options;
                options.modemRecheck = milliseconds(0);  // only the kernel can wake the port's thread
                options.tty = tty_;
                opened_.push_back(DevicePathForPortName(name));
                return PosixSerialDevice::Open(DevicePathForPortName(name), settings, options);
              },
              std::make_shared<TtyReturnSource>(udev_)) {
    SerialEventHandlers handlers;
    handlers.portLost = [this] {
      ++lost_;
      lostAt_ = Clock::now();
    };
    handlers.portBack = [this] {
      // What the program does on a return: the operator's lines back, the inputs read.
      port_.SetRts(rtsWanted_);
      port_.SetDtr(dtrWanted_);
      port_.ReadInputLines();
      ++back_;
      backAt_ = Clock::now();
    };
    handlers.returnWatchFailed = [this](const std::string& reason) { Say("return watch failed: " + reason); };
    port_.SetEventHandlers(handlers);
  }

  int Run() {
    const std::string first = "/dev/" + prefix + "0";
    Report("udev daemon absent: the kernel source is used", !LibudevSystem::DaemonRuns());
    if (!WaitForFile(first, kEventLimit)) {
      Report("the adapter appeared", false, first);
      return 1;
    }
    port_.SetPortName(prefix + "0");
    port_.Open();
    const DeviceIdentity identity = port_.Identity();
    Say("opened " + first + ": " + DescribeIdentity(identity));
    Report("identity of the open adapter read from sysfs without the daemon",
           identity.serial == kOurSerial && identity.vendorId.size() == 4 && !identity.usbPath.empty(),
           DescribeIdentity(identity));
    Report("data flows", RoundTrip("first"));
    SetOperatorLines(/*rts*/ false, /*dtr*/ true);
    Report("the operator's lines set (RTS off, DTR on)", DriverLines() == TIOCM_DTR, LinesText(DriverLines()));

    // 1. Unplug: noticed through the kernel, released at once.
    Unplug(ftdi() ? "unplug s0" : "unplug");
    // 2. The same adapter in another socket: re-opened by itself with its old name.
    Plug(ftdi() ? std::string("plug s1 ") + kOurSerial : std::string("plug ") + kOurSerial);
    ExpectBack(first, ftdi() ? "the same adapter in another USB socket" : "the same adapter plugged back");
    Report("its USB socket as the kernel gives it now", !port_.Identity().usbPath.empty(),
           port_.Identity().usbPath + " (was " + identity.usbPath + ")");
    if (ftdi())
      Report("the re-plugged adapter sits on another USB port", port_.Identity().usbPath != identity.usbPath,
             port_.Identity().usbPath + " vs " + identity.usbPath);

    // 3. A different adapter (another serial number) appears: left alone.
    Unplug(ftdi() ? "unplug s1" : "unplug");
    const int opensBefore = tty_->Opens();
    Plug(ftdi() ? std::string("plug s2 ") + kOtherSerial : std::string("plug ") + kOtherSerial);
    WaitForFile(first, kEventLimit);
    poster_.RunUntil([] { return false; }, kLeftAlone);
    Report("a different adapter is never opened", tty_->Opens() == opensBefore && port_.IsAway() && back_ == 1,
           "opens " + std::to_string(tty_->Opens() - opensBefore));

    // 4. Ours again, beside it (another name) or in its place.
    std::string expected = first;
    if (ftdi()) {
      expected = "/dev/" + prefix + "1";
      Plug(std::string("plug s3 ") + kOurSerial);
    } else {
      Action("unplug");
      Plug(std::string("plug ") + kOurSerial);
    }
    ExpectBack(expected, ftdi() ? "the same adapter under another name" : "the same adapter again");
    if (const char* cycles = std::getenv("HOTPLUG_BENCH_CYCLES"); cycles && ftdi()) Bench(std::atoi(cycles), expected);
    port_.Close();
    Report("closed", !port_.IsOpen() && tty_->HeldFd() < 0);
    return 0;
  }

 private:
  bool ftdi() const { return prefix == "ttyUSB"; }

  // Figures only: the adapter pulled and plugged back `cycles` times with the port bringing it
  // back, then as often with the port closed and a loop that tries to open the name once a second
  // and sets the lines (what a program without the monitor could do; an operator who notices and
  // picks the port again takes longer still).
  void Bench(int cycles, const std::string& node) {
    using Ms = std::chrono::duration<double, std::milli>;
    int device = 3;
    for (int i = 0; i < cycles; ++i) {
      Unplug("unplug s" + std::to_string(device++));
      Plug("plug s" + std::to_string(device) + " " + kOurSerial);
      const int backBefore = back_;
      if (!poster_.RunUntil([&] { return back_ > backBefore; }, kEventLimit)) return;
      Figure("bench-monitor-return-to-lines-ms", Ms(backAt_ - events_.LastAdd(opened_.back())).count());
    }
    port_.Close();
    for (int i = 0; i < cycles; ++i) {
      Action("unplug s" + std::to_string(device++));
      std::this_thread::sleep_for(milliseconds(500));
      Action("plug s" + std::to_string(device) + " " + kOurSerial);
      std::unique_ptr<PosixSerialDevice> polled;
      const auto deadline = Clock::now() + kEventLimit;
      while (!polled && Clock::now() < deadline) {
        try {
          polled = PosixSerialDevice::Open(node, LineSettings{});
        } catch (const SerialError&) {
          std::this_thread::sleep_for(milliseconds(1000));
        }
      }
      if (!polled) return;
      polled->SetRts(rtsWanted_);
      polled->SetDtr(dtrWanted_);
      const auto applied = Clock::now();
      Figure("bench-polling-return-to-lines-ms", Ms(applied - events_.LastAdd(node)).count());
      polled.reset();
    }
    port_.Open();  // for the close that follows
  }

  void SetOperatorLines(bool rts, bool dtr) {
    rtsWanted_ = rts;
    dtrWanted_ = dtr;
    port_.SetRts(rts);
    port_.SetDtr(dtr);
  }

  int DriverLines() {
    int lines = 0;
    const int fd = tty_->HeldFd();
    if (fd < 0 || ioctl(fd, TIOCMGET, &lines) < 0) return -1;
    return lines & (TIOCM_DTR | TIOCM_RTS);
  }
  static std::string LinesText(int lines) {
    if (lines < 0) return "unreadable";
    return std::string("DTR ") + (lines & TIOCM_DTR ? "on" : "off") + ", RTS " + (lines & TIOCM_RTS ? "on" : "off");
  }

  bool RoundTrip(const std::string& tag) {
    const std::string message = "ping " + tag + "\n";
    port_.ReadText(kReceiveBufferSize);  // nothing old
    try {
      port_.Write(message);
    } catch (const SerialError& e) {
      Say(std::string("write failed: ") + e.what());
      return false;
    }
    std::string got;
    const auto deadline = Clock::now() + milliseconds(10000);
    while (got.size() < message.size() && Clock::now() < deadline) {
      got += port_.ReadText(kReceiveBufferSize);
      std::this_thread::sleep_for(milliseconds(20));  // the harness waits for the echo
    }
    return got == message;
  }

  void Unplug(const std::string& action) {
    const int lostBefore = lost_;
    const auto asked = Clock::now();
    Action(action);
    const bool seen = poster_.RunUntil([&] { return lost_ > lostBefore; }, kEventLimit);
    Report("removal noticed through the kernel's hang-up (" + action + ")", seen && lost_ == lostBefore + 1);
    if (seen) Figure("request-to-lost-message-ms", std::chrono::duration<double, std::milli>(lostAt_ - asked).count());
    if (seen) {
      using Ms = std::chrono::duration<double, std::milli>;
      Figure("request-to-released-ms", Ms(tty_->ClosedAt() - asked).count());
      // Negative: the port let go before the kernel had even announced the tty's removal.
      if (events_.LastRemove() > asked) Figure("remove-uevent-to-released-ms", Ms(tty_->ClosedAt() - events_.LastRemove()).count());
    }
    Report("the dead descriptor released at once", tty_->HeldFd() < 0);
    Report("the port stays open and away", port_.IsOpen() && port_.IsAway());
  }

  void Plug(const std::string& action) { Action(action); }

  void ExpectBack(const std::string& expectedNode, const std::string& what) {
    const int backBefore = back_;
    const bool back = poster_.RunUntil([&] { return back_ > backBefore; }, kEventLimit);
    Report(what + ": re-opened by itself", back && back_ == backBefore + 1);
    if (!back) return;
    const std::string node = opened_.back();
    Report(what + ": under the name " + expectedNode, node == expectedNode, node);
    const auto added = events_.LastAdd(node);
    if (added != Clock::time_point{})
      Figure("return-to-lines-ms", std::chrono::duration<double, std::milli>(backAt_ - added).count());
    Report(what + ": lines put back as the operator had them", DriverLines() == TIOCM_DTR, LinesText(DriverLines()));
    Report(what + ": data flows again", RoundTrip("back" + std::to_string(back_)));
    Report(what + ": the settings keep the operator's name", port_.PortName() == prefix + "0", port_.PortName());
  }

  QueuePoster poster_;
  AddEventClock events_;
  std::shared_ptr<WatchedTty> tty_ = std::make_shared<WatchedTty>();
  std::shared_ptr<LibudevSystem> udev_;
  ComPort port_;
  std::vector<std::string> opened_;
  bool rtsWanted_ = true, dtrWanted_ = false;
  int lost_ = 0, back_ = 0;
  Clock::time_point lostAt_{}, backAt_{};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ttyUSB|ttyACM [ACTION-COMMAND]\n", argv[0]);
    return 2;
  }
  prefix = argv[1];
  if (argc > 2) actionCommand = argv[2];
  std::signal(SIGALRM, OnHang);
  alarm(kWholeRunLimitSeconds);
  try {
    HotplugRun run;
    run.Run();
  } catch (const std::exception& e) {
    Report("no exception", false, e.what());
  }
  std::printf("HOTPLUGTEST: %s\n", failures == 0 ? "ALL PASS" : "FAILED");
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
