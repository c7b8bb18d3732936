// The POSIX device and the port object on real pseudo-terminals: the kernel's tty layer with its
// exclusive open, termios, hang-up and data paths (a pty has no modem lines; the 8250 test in
// kernel/ covers those).
#include "serial/posix/posix_serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "pseudo_terminal.h"
#include "queue_poster.h"
#include "ports/open_serial_device.h"
#include "serial/com_port.h"

namespace {

// Returns the text of the SerialError the open throws, or "opened"; a device that did open is
// destroyed at once, which releases the tty again.
std::string OpenFailure(const std::string& path) {
  try {
    PosixSerialDevice::Open(path, LineSettings{});
  } catch (const SerialError& e) {
    return e.what();
  }
  return "opened";
}

// Root is needed to look past the exclusive open and to become another user; the tests that need
// this skip otherwise.
bool IsRoot() { return geteuid() == 0; }

TEST(PosixSerialDevice, WhatIsNoUsablePortIsAMissingPort) {
  // mkstemp replaces the X's in place, so the name has to live in a writable array.
  char regularFile[] = "/tmp/serial-test-XXXXXX";
  const int fd = mkstemp(regularFile);
  ASSERT_GE(fd, 0);
  close(fd);
  // A regular file, a character device that is no tty, a missing directory, a missing node, a
  // directory and an empty path must all read as a missing port, never as busy or as bad settings.
  const std::string paths[] = {regularFile, "/dev/null", "/nonexistent-dir/ttyUSB9", "/dev/ttyNOSUCH", "/tmp", ""};
  for (const auto& path : paths) EXPECT_EQ(OpenFailure(path), serial_text::kMissingPort) << path;
  unlink(regularFile);
}

// The termios the device left on the tty, read through a second descriptor (which only a
// privileged user gets past the exclusive open).
bool ReadBack(const std::string& path, termios& t) {
  // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the tty from becoming
  // the test's controlling terminal. An unprivileged open fails with EBUSY here, and the test then
  // skips.
  const int probe = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  const bool read = tcgetattr(probe, &t) == 0;
  close(probe);
  return read;
}

TEST(PosixSerialDevice, SetsTheLineRawWithoutFlowControlAtTheSpeedAndFramingAskedFor) {
  const struct {
    LineSettings settings;
    speed_t speed;
    tcflag_t framing;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  } cases[] = {
      {LineSettings{}, B9600, CS8},  // what the program uses: 9600 8N1
      {{19200, 8, Parity::None, StopBits::Two}, B19200, CS8 | CSTOPB},
      {{115200, 8, Parity::None, StopBits::One}, B115200, CS8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.baudRate);
    PseudoTerminal pty;
    const auto device = PosixSerialDevice::Open(pty.SlavePath(), c.settings);
    termios t{};
    if (!ReadBack(pty.SlavePath(), t)) GTEST_SKIP() << "only a privileged user may look past the exclusive open";
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.framing);
    // CLOCAL and CREAD must be set, HUPCL drops the lines on close, and CRTSCTS must be clear,
    // because hardware flow control would stall writes on a line nobody raises.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | HUPCL | CRTSCTS), tcflag_t(CLOCAL | CREAD | HUPCL));
    // No software flow control, no CR-to-NL mapping and no stripping of the eighth bit: every byte
    // passes as sent.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // VMIN 0 with VTIME 0 makes a read return at once with whatever is there, which is what the
    // reads below rely on.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST(PosixSerialDevice, SettingsTheTtyDoesNotTakeFailTheOpen) {
  PseudoTerminal pty;
  // Each of these must fail with the settings text rather than open with something other than what
  // was asked for.
  const LineSettings refused[] = {
      {12345, 8, Parity::None, StopBits::One},  // no such speed
      {9600, 9, Parity::None, StopBits::One},   // no such character size
      {9600, 7, Parity::Even, StopBits::One},   // a pseudo-terminal keeps 8 bits without parity
  };
  for (const auto& settings : refused) {
    try {
      PosixSerialDevice::Open(pty.SlavePath(), settings);
      ADD_FAILURE() << "opened with " << settings.baudRate << " baud, " << settings.byteSize << " bits";
    } catch (const SerialError& e) {
      EXPECT_STREQ(e.what(), serial_text::kSetCommState);
    }
  }
  // Three failed opens in a row must each have released the tty, or this open would be busy.
  EXPECT_NO_THROW(PosixSerialDevice::Open(pty.SlavePath(), LineSettings{})) << "and released the tty";
}

// The block ends the first device's life; its end must lift the exclusive lock so the next open
// succeeds.
TEST(PosixSerialDevice, ASecondOpenIsBusyEvenForRootAndTheLockEndsWithTheDevice) {
  PseudoTerminal pty;
  {
    const auto first = PosixSerialDevice::Open(pty.SlavePath(), LineSettings{});
    EXPECT_EQ(OpenFailure(pty.SlavePath()), serial_text::kBusyPort);
  }
  EXPECT_NO_THROW(PosixSerialDevice::Open(pty.SlavePath(), LineSettings{}));
}

TEST(PosixSerialDevice, ASecondOpenByAnUnprivilegedUserIsRefusedByTheKernel) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to become another user";
  PseudoTerminal pty;
  // Mode 0666 lets the child pass the permission check, so only the exclusive open can refuse it.
  ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0666), 0);
  const auto first = PosixSerialDevice::Open(pty.SlavePath(), LineSettings{});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes: 0 both refused as expected, 1 the kernel let it open, 2 wrong text, 3 setuid.
    constexpr uid_t kNobody = 65534;
    // Groups first, then gid, then uid: once the uid is dropped, the process may no longer change
    // its groups.
    if (setgroups(0, nullptr) < 0 || setresgid(kNobody, kNobody, kNobody) < 0 ||
        setresuid(kNobody, kNobody, kNobody) < 0)
      _exit(3);
    const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // A plain open must fail with EBUSY: the kernel enforces the exclusive open, not just the
    // device's own checks.
    if (fd >= 0 || errno != EBUSY) _exit(1);
    // _exit skips the test framework's exit handlers, which belong to the parent.
    _exit(OpenFailure(pty.SlavePath()) == serial_text::kBusyPort ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A crashed child has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PosixSerialDevice, MovesDataBothWaysAndReadsNeverWait) {
  PseudoTerminal pty;
  const auto device = PosixSerialDevice::Open(pty.SlavePath(), LineSettings{});
  EXPECT_EQ(device->Read(100), "");  // nothing has arrived: returns at once
  // Nine bytes, control bytes and 0xff included, must reach the far end unchanged, since output
  // processing is off.
  device->Write("hello\r\n\x01\xff");
  EXPECT_EQ(pty.Receive(9), "hello\r\n\x01\xff");
  // The explicit length passes all five bytes; 0x03 arrives as data because the line has no signal
  // characters.
  pty.Send(std::string("abc\n\x03", 5));
  // WaitForEvents returns a bit mask; only the received-data bit is asked for, whatever else is
  // set.
  EXPECT_EQ(device->WaitForEvents() & kEventRxChar, unsigned{kEventRxChar});
  EXPECT_EQ(device->Read(100), std::string("abc\n\x03", 5));
}

TEST(PosixSerialDevice, APseudoTerminalHasNoModemLinesButIsUsable) {
  PseudoTerminal pty;
  const auto device = PosixSerialDevice::Open(pty.SlavePath(), LineSettings{});
  // A pty has no modem lines, so setting them and purging succeed without effect, and every line
  // reads off.
  EXPECT_EQ(device->Watch(), ModemWatch::kNoLines);
  EXPECT_NO_THROW(device->SetDtr(false));
  EXPECT_NO_THROW(device->SetRts(true));
  EXPECT_NO_THROW(device->Purge());
  const ModemStatus status = device->GetModemStatus();
  EXPECT_FALSE(status.cts || status.dsr || status.ring || status.dcd);
}

TEST(PosixSerialDevice, InterruptWaitEndsABlockedWait) {
  PseudoTerminal pty;
  const auto device = PosixSerialDevice::Open(pty.SlavePath(), LineSettings{});
  // The wait blocks on another thread. If InterruptWait happens before that wait starts, it still
  // ends it, because the interruption persists.
  auto wait = std::async(std::launch::async, [&] { return device->WaitForEvents(); });
  device->InterruptWait();
  ASSERT_EQ(wait.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(wait.get(), unsigned{kEventNone});
  EXPECT_EQ(device->WaitForEvents(), unsigned{kEventNone}) << "and stays interrupted";
}

class ComPortOnPty : public ::testing::Test {
 protected:
  // The handler only runs when the poster's queue is run. It takes everything received once the
  // buffer reaches the 80 percent mark.
  ComPortOnPty() : port(poster, OpenSerialDevice) {
    SerialEventHandlers handlers;
    handlers.receiveBufferNearlyFull = [this] { receivedAt80 += port.ReadText(100000); };
    port.SetEventHandlers(handlers);
    port.SetPortName(pty.SlavePath());
    port.Open();
  }
  // Declaration order matters: poster and pty are built before port, which uses them in its
  // constructor, and they are destroyed after it.
  QueuePoster poster;
  PseudoTerminal pty;
  ComPort port;
  std::string receivedAt80;
};

TEST_F(ComPortOnPty, WritesAndCollectsReceivedDataUntilTheEightyPercentMark) {
  ASSERT_TRUE(port.IsOpen());
  port.Write("ping");
  EXPECT_EQ(pty.Receive(4), "ping");
  std::string sent;
  // Exactly as many bytes as the 80 percent mark, sent in two writes; all of them must come back
  // in one report.
  for (std::size_t i = 0; i < kReceive80PercentMark; ++i) sent += char('a' + i % 26);
  pty.Send(sent.substr(0, 1000));
  pty.Send(sent.substr(1000));
  ASSERT_TRUE(poster.RunUntil([&] { return !receivedAt80.empty(); }));
  EXPECT_EQ(receivedAt80, sent);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(ComPortOnPty, TheFarEndClosingNeverHangsAndWritesFail) {
  pty.CloseMaster();  // the slave now reads EIO and polls POLLHUP
  // This write and the one after it must both fail with the write text, not hang on the missing
  // far end.
  EXPECT_THROW(port.Write("x"), SerialError);
  try {
    port.Write("x");
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kWrite);
  }
  // Reading from the hung-up slave gives an empty string rather than an error or a wait.
  EXPECT_EQ(port.ReadText(10), "");
  // Close may fail at a step on the hung-up tty, but that failure already releases the device, so
  // the second close completes.
  try {
    port.Close();
  } catch (const SerialError&) {
    port.Close();  // a hung-up device is released by the failed close: this one completes
  }
  EXPECT_FALSE(port.IsOpen());
  PseudoTerminal another;
  port.SetPortName(another.SlavePath());
  port.Open();
  port.Write("again");
  EXPECT_EQ(another.Receive(5), "again");
}

TEST_F(ComPortOnPty, AfterAHangUpRequestsFailACloseCompletesAndThePortOpensAgain) {
  if (!IsRoot()) GTEST_SKIP() << "TIOCVHANGUP needs CAP_SYS_ADMIN";
  // What an unplugged USB adapter does to its tty: every open file of it is hung up.
  const int other = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(ioctl(other, TIOCVHANGUP), 0);
  close(other);

  const struct {
    const char* name;
    std::function<void()> request;
    const char* text;
  } cases[] = {
      {"Write", [&] { port.Write("x"); }, serial_text::kWrite},
      {"SetDtr", [&] { port.SetDtr(true); }, serial_text::kEscapeCommFunction},
      {"SetRts", [&] { port.SetRts(false); }, serial_text::kEscapeCommFunction},
  };
  for (const auto& c : cases) {
    try {
      c.request();
      ADD_FAILURE() << c.name << " succeeded on a hung-up tty";
    } catch (const SerialError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
  EXPECT_TRUE(port.IsOpen()) << "the operator did not close it";
  port.Close();  // completes: a gone device has no lines left to drop
  EXPECT_FALSE(port.IsOpen());
  // The pty itself still exists, and a fresh open gets a file that is not hung up.
  port.Open();  // the same device, which is back
  port.Write("back");
  EXPECT_EQ(pty.Receive(4), "back");
}

}  // namespace
