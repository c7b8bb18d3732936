// The network serial port against two real, independently written RFC 2217 servers on
// 127.0.0.1: Debian's ser2net in front of a pseudo-terminal pair (with modem lines given to the
// pty by a preloaded shim, and without), and pyserial's server over its loop:// port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../core/emulator_fixture.h"
#include "../queue_poster.h"
#include "peer_process.h"
#include "ports/open_serial_device.h"
#include "serial/com_port.h"
#include "serial/network/rfc2217_device.h"

#ifndef RFC2217_PEERS_DIR
#error RFC2217_PEERS_DIR must name the directory of the peer scripts
#endif

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPeerLimit = 30s;  // ser2net polls the device's lines about once a second; a loaded machine is slower

// Runs `done` until it holds or the limit passes (the real servers poll at their own pace).
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds limit = kPeerLimit) {
  for (const auto deadline = Clock::now() + limit; !done(); std::this_thread::sleep_for(5ms))
    if (Clock::now() > deadline) return false;
  return true;
}

std::string PeerScript(const std::string& name) { return std::string(RFC2217_PEERS_DIR) + "/" + name; }

// ser2net on a pty pair in a fresh directory.
class Ser2netPeer {
 public:
  explicit Ser2netPeer(bool modemLines) : dir_(temp_.Path()) {
    peer_ = std::make_unique<PeerProcess>(PeerScript("start-ser2net-on-pty.sh") + " " + dir_ +
                                          (modemLines ? "" : " --no-modem-lines"));
    const int fd = open(peer_->Get("STATE").c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      void* map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      close(fd);
      if (map != MAP_FAILED) state_ = static_cast<int*>(map);
    }
  }
  ~Ser2netPeer() {
    if (state_) munmap(state_, 4096);
    peer_.reset();
  }
  bool Running() const { return !peer_->Get("PORT").empty() && state_; }
  std::string PortName() const { return "rfc2217://127.0.0.1:" + peer_->Get("PORT"); }
  std::string Device() const { return peer_->Get("DEVICE"); }
  std::string Near() const { return peer_->Get("NEAR"); }
  int Lines() const { return __atomic_load_n(state_, __ATOMIC_SEQ_CST); }
  void Raise(int lines) { __atomic_fetch_or(state_, lines, __ATOMIC_SEQ_CST); }
  void Lower(int lines) { __atomic_fetch_and(state_, ~lines, __ATOMIC_SEQ_CST); }

 private:
  TempDir temp_;
  std::string dir_;
  std::unique_ptr<PeerProcess> peer_;
  int* state_ = nullptr;
};

class PyserialLoopPeer {
 public:
  PyserialLoopPeer() : peer_("exec /usr/bin/python3 " + PeerScript("pyserial_loop_server.py")) {}
  bool Running() const { return !peer_.Get("PORT").empty(); }
  std::string PortName() const { return "rfc2217://127.0.0.1:" + peer_.Get("PORT"); }

 private:
  PeerProcess peer_;
};

// The port object over the real network device, its handlers recording what they were given.
class PortWithHandlers {
 public:
  PortWithHandlers() : port(poster, OpenSerialDevice) {
    SerialEventHandlers handlers;
    handlers.ctsChanged = [this](bool on) { Note(on ? "cts1" : "cts0"); };
    handlers.dsrChanged = [this](bool on) { Note(on ? "dsr1" : "dsr0"); };
    handlers.dcdChanged = [this](bool on) { Note(on ? "dcd1" : "dcd0"); };
    handlers.ring = [this] { Note("ring"); };
    handlers.receiveBufferNearlyFull = [this] { received += port.ReadText(kReceiveBufferSize); };
    port.SetEventHandlers(handlers);
  }
  bool Open(const std::string& name) {
    port.SetPortName(name);
    port.Open();
    return port.IsOpen();
  }
  void Note(const std::string& what) { handled.push_back(what); }
  bool Saw(const std::string& what) {
    return poster.RunUntil([&] { return std::find(handled.begin(), handled.end(), what) != handled.end(); },
                           kPeerLimit);
  }

  QueuePoster poster;
  ComPort port;
  std::vector<std::string> handled;
  std::string received;
};

int OpenDevicePty(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }

std::string ReadFromPty(int fd, std::size_t count) {
  std::string got;
  Eventually([&] {
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, std::size_t(n));
    return got.size() >= count;
  });
  return got;
}

TEST(Ser2net, DataBothWaysIncludingFFAndTheLineSettings) {
  Ser2netPeer peer(true);
  ASSERT_TRUE(peer.Running());
  auto device = Rfc2217Device::Open(peer.PortName(), LineSettings{});
  EXPECT_TRUE(device->ControlsLines());
  const int pty = OpenDevicePty(peer.Device());
  ASSERT_GE(pty, 0);

  const std::string toDevice = "\xFE\xFF\x00\xFF\xFF" "abc"s;
  device->Write(toDevice);
  EXPECT_EQ(ReadFromPty(pty, toDevice.size()), toDevice);

  const std::string fromDevice = "\xFF\x01\xFFz"s;
  ASSERT_EQ(write(pty, fromDevice.data(), fromDevice.size()), ssize_t(fromDevice.size()));
  std::string received;
  while (received.size() < fromDevice.size())
    if (device->WaitForEvents() & kEventRxChar) received += device->Read(2048);
  EXPECT_EQ(received, fromDevice);
  close(pty);

  // What ser2net made of the line settings, read from the tty it serves.
  const int near = open(peer.Near().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(near, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(near, &tio), 0);
  close(near);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

TEST(Ser2net, DtrAndRtsReachTheDevice) {
  Ser2netPeer peer(true);
  ASSERT_TRUE(peer.Running());
  auto device = Rfc2217Device::Open(peer.PortName(), LineSettings{});
  // The open raises both, as a local open does.
  EXPECT_TRUE(Eventually([&] { return (peer.Lines() & (TIOCM_DTR | TIOCM_RTS)) == (TIOCM_DTR | TIOCM_RTS); }));
  struct Step {
    void (Rfc2217Device::*set)(bool);
    bool on;
    int dtrRts;
  };
  const Step steps[] = {{&Rfc2217Device::SetDtr, false, TIOCM_RTS},
                        {&Rfc2217Device::SetRts, false, 0},
                        {&Rfc2217Device::SetDtr, true, TIOCM_DTR},
                        {&Rfc2217Device::SetRts, true, TIOCM_DTR | TIOCM_RTS}};
  for (const Step& step : steps) {
    ((*device).*step.set)(step.on);
    EXPECT_TRUE(Eventually([&] { return (peer.Lines() & (TIOCM_DTR | TIOCM_RTS)) == step.dtrRts; }))
        << "lines " << peer.Lines() << ", wanted " << step.dtrRts;
  }
  // The close drops both.
  device.reset();
  EXPECT_TRUE(Eventually([&] { return (peer.Lines() & (TIOCM_DTR | TIOCM_RTS)) == 0; }));
}

TEST(Ser2net, InputLinesRaisedAtTheDeviceReachTheHandlers) {
  Ser2netPeer peer(true);
  ASSERT_TRUE(peer.Running());
  PortWithHandlers lane;
  ASSERT_TRUE(lane.Open(peer.PortName()));
  struct Step {
    int line;
    const char* raised;
    const char* lowered;
  };
  const Step steps[] = {{TIOCM_CTS, "cts1", "cts0"}, {TIOCM_DSR, "dsr1", "dsr0"}, {TIOCM_CD, "dcd1", "dcd0"}};
  for (const Step& step : steps) {
    peer.Raise(step.line);
    EXPECT_TRUE(lane.Saw(step.raised)) << step.raised;
    peer.Lower(step.line);
    EXPECT_TRUE(lane.Saw(step.lowered)) << step.lowered;
  }
  // A ring: RI raised together with CTS, so that CTS on shows ser2net has seen RI on too; then
  // RI's trailing edge.
  lane.handled.clear();
  peer.Raise(TIOCM_RNG | TIOCM_CTS);
  ASSERT_TRUE(lane.Saw("cts1"));
  peer.Lower(TIOCM_RNG);
  EXPECT_TRUE(lane.Saw("ring"));
  lane.port.Close();
}

class Ser2netEmulator : public EmulatorFixture {};

TEST_F(Ser2netEmulator, WithoutModemLinesNeitherHangsNorFloodsTheOperator) {
  // ser2net on a plain pty never answers SET-CONTROL. The whole emulator runs on it: start-up,
  // twenty clicks on each output, shutdown; not one box.
  Ser2netPeer peer(false);
  ASSERT_TRUE(peer.Running());
  QueuePoster poster;
  portFactory = [&poster] { return std::make_unique<ComPort>(poster, OpenSerialDevice); };
  const auto start = Clock::now();
  Emulator& emulator = Start({"PORT=" + peer.PortName()});
  EXPECT_TRUE(emulator.State().Port->IsOpen());
  for (int i = 0; i < 20; ++i) {
    emulator.RunUiHandler([&] { emulator.ToggleRts(); });
    emulator.RunUiHandler([&] { emulator.ToggleRemote(); });
  }
  poster.RunAll();
  emulator.Shutdown();
  EXPECT_LT(Clock::now() - start, 30s);  // a hang guard: a wait per click would take minutes
  EXPECT_TRUE(prompts_.errors.empty());
  ASSERT_EQ(prompts_.messages.size(), 1u);  // the start-up box only
  EXPECT_EQ(prompts_.messages[0].text, emulator_text::kStartupInfo);
  EXPECT_TRUE(tray_.balloons.empty());
}

TEST(PyserialLoop, DtrComesBackAsDsrAndRtsAsCts) {
  PyserialLoopPeer peer;
  ASSERT_TRUE(peer.Running());
  PortWithHandlers lane;
  ASSERT_TRUE(lane.Open(peer.PortName()));
  // The open raised both lines: the loop shows them as DSR and CTS on.
  lane.port.SetDtr(false);
  EXPECT_TRUE(lane.Saw("dsr0"));
  lane.port.SetDtr(true);
  EXPECT_TRUE(lane.Saw("dsr1"));
  lane.port.SetRts(false);
  EXPECT_TRUE(lane.Saw("cts0"));
  lane.port.SetRts(true);
  EXPECT_TRUE(lane.Saw("cts1"));
  lane.port.Close();
}

TEST(PyserialLoop, DataLoopsBackWithFF) {
  PyserialLoopPeer peer;
  ASSERT_TRUE(peer.Running());
  PortWithHandlers lane;
  ASSERT_TRUE(lane.Open(peer.PortName()));
  // Enough bytes for the 80 per cent mark, every byte value included, 0xFF many times.
  std::string bytes;
  while (bytes.size() < kReceive80PercentMark + 10) bytes += char(bytes.size() % 256);
  for (std::size_t i = 0; i < bytes.size(); i += 256) lane.port.Write(bytes.substr(i, 256));
  ASSERT_TRUE(lane.poster.RunUntil([&] { return !lane.received.empty(); }, kPeerLimit));
  EXPECT_EQ(lane.received, bytes.substr(0, lane.received.size()));
  EXPECT_GE(lane.received.size(), kReceive80PercentMark);
  lane.port.Close();
}

}  // namespace
