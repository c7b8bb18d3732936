// The periodic transmission through the real port object, read back on the far end of a
// pseudo-terminal: the bytes on the wire, the hint, and when file edits take effect.
#include <gtest/gtest.h>

#include <ostream>

#include "emulator_fixture.h"
#include "ports/create_serial_port.h"
#include "pseudo_terminal.h"
#include "queue_poster.h"
#include "timer/thread_periodic_timer_service.h"

namespace {

class TransmissionOnPty : public EmulatorFixture {
 protected:
  TransmissionOnPty() {
    portFactory = [this] { return CreateSerialPort(poster_); };
  }
  void StartOnPty(const std::vector<std::string>& lines) {
    std::vector<std::string> all = {"PORT=" + pty_.SlavePath()};
    all.insert(all.end(), lines.begin(), lines.end());
    WriteSettings(all);
    Make().Start();
    ASSERT_TRUE(S().Port->IsOpen()) << (prompts_.messages.empty() ? "" : prompts_.messages.back().text);
  }
  ~TransmissionOnPty() override {
    if (emulator_) emulator_->Shutdown();
  }
  PseudoTerminal pty_;
  QueuePoster poster_;
};

struct TxCase {
  const char* name;
  std::vector<std::string> lines;
  std::string bytes;
  std::string hint;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const TxCase& c, std::ostream* os) { *os << c.name; }

class TransmitTickOnPty : public TransmissionOnPty, public ::testing::WithParamInterface<TxCase> {};

TEST_P(TransmitTickOnPty, SendsTheTextByteForByte) {
  StartOnPty({"TX_CHAR=FE"});
  std::vector<std::string> lines = {"PORT=" + pty_.SlavePath()};
  lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
  WriteSettings(lines);  // edited while running: the tick re-reads it
  emulator_->TransmitTick();
  emulator_->TransmitTick();
  // Each write waits until its bytes are sent, so everything has arrived by now.
  EXPECT_EQ(pty_.Receive(2 * GetParam().bytes.size()), GetParam().bytes + GetParam().bytes);
  EXPECT_EQ(pty_.ReceivePending(), "") << "no terminator or framing may follow";
  EXPECT_EQ(view_.txHints.back(), GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransmitTickOnPty,
    ::testing::Values(TxCase{"default", {"TX_CHAR=FE"}, "\x46\x45", "Enable transmission of the packet $FE"},
                      TxCase{"edited_A5", {"TX_CHAR=A5"}, "\x41\x35", "Enable transmission of the packet $A5"},
                      TxCase{"blanks_around", {"TX_CHAR= FE "}, "\x20\x46\x45\x20",
                             "Enable transmission of the packet $ FE "},
                      TxCase{"cyrillic_raw_byte", {"TX_CHAR=\xC0"}, "\xC0", "Enable transmission of the packet $А"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransmissionOnPty, NoTxCharLineSendsNothing) {
  StartOnPty({"TX_CHAR=FE"});
  WriteSettings({"PORT=" + pty_.SlavePath()});
  emulator_->TransmitTick();
  WriteSettings({"PORT=" + pty_.SlavePath(), "TX_CHAR=Z"});
  emulator_->TransmitTick();
  EXPECT_EQ(pty_.Receive(1), "Z");  // the first tick sent nothing before it
  EXPECT_EQ(view_.txHints.front(), "Enable transmission of the packet $");
}

// Records the periods the emulator asks for, ticking for real.
class RecordingTimerService : public PeriodicTimerService {
 public:
  PeriodicTimerId StartPeriodic(std::int32_t periodMs, std::function<void()> onTick) override {
    periods.push_back(periodMs);
    return real.StartPeriodic(periodMs, std::move(onTick));
  }
  void Stop(PeriodicTimerId id) override { real.Stop(id); }
  std::vector<std::int32_t> periods;
  ThreadPeriodicTimerService real;
};

TEST_F(TransmissionOnPty, TimerSendsEditsAtTheNextTickAndTheIntervalAtTheNextSwitchOn) {
  auto& timers = UseTimerService<RecordingTimerService>();
  StartOnPty({"TX_CHAR=FE", "TX_INTERVAL=10"});
  emulator_->ToggleTransmission();
  const std::string first = pty_.Receive(4);  // a busy machine may already have sent more ticks
  EXPECT_EQ(first.substr(0, 4), "FEFE") << first;

  WriteSettings({"PORT=" + pty_.SlavePath(), "TX_CHAR=A5", "TX_INTERVAL=20"});
  std::string seen;
  while (seen.find("A5A5") == std::string::npos) {
    const std::string more = pty_.Receive(2);
    ASSERT_FALSE(more.empty()) << "transmission stopped";
    seen += more;
  }
  EXPECT_EQ(timers.periods, (std::vector<std::int32_t>{10}));
  emulator_->ToggleTransmission();
  emulator_->ToggleTransmission();
  EXPECT_EQ(timers.periods, (std::vector<std::int32_t>{10, 20}));
  emulator_->ToggleTransmission();
  // The emulator calls its timer service up to its end: it must go before `timers` does.
  emulator_->Shutdown();
  emulator_.reset();
}

}  // namespace
