// The self-check's words on ports (--diagnose), over fake devices: what opening answers, and each
// batch of line events watched, with the lines' states at that moment.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_serial_device.h"
#include "ports/port_check.h"

namespace {

using std::chrono::milliseconds;

// A fake device whose TakeNotice always returns the same text; DescribeOpening then reports
// "opens, data only:" followed by that text in place of the line states.
class OneNoticeDevice final : public FakeSerialDevice {
 public:
  using FakeSerialDevice::FakeSerialDevice;
  std::string TakeNotice() override { return "Порт CNCA0 не управляет линиями"; }
};

TEST(PortCheckTest, OpeningSaysWhatThePortAnswers) {
  auto state = std::make_shared<FakeDeviceState>();
  // The four fields map in order to CTS, DSR, RI and DCD, so {true, false, false, true} is
  // described as "CTS on, DSR off, RI off, DCD on".
  state->status = ModemStatus{true, false, false, true};
  EXPECT_EQ(DescribeOpening([&](const std::string&) { return std::make_unique<FakeSerialDevice>(state); }, "COM3"),
            "opens; CTS on, DSR off, RI off, DCD on");
  // DescribeOpening must let go of the device it opened before it returns, or the port would stay
  // taken after the check.
  EXPECT_TRUE(state->Released()) << "closed again at once";

  EXPECT_EQ(DescribeOpening([&](const std::string&) { return std::make_unique<OneNoticeDevice>(state); }, "CNCA0"),
            "opens, data only: Порт CNCA0 не управляет линиями");

  // An opener that throws instead of returning a device, as a port held by another program does;
  // the thrown text and its system cause both end up in the description.
  const DeviceOpener busy = [](const std::string&) -> std::unique_ptr<SerialDevice> {
    throw SerialError(serial_text::kBusyPort, SystemCause{SystemCause::Kind::Windows, 5, "Access is denied."});
  };
  const std::string answer = DescribeOpening(busy, "COM4");
  // rfind at position 0 tests only the prefix: "does not open: ", the layer's text, then " ("
  // opening the cause.
  EXPECT_EQ(answer.rfind(std::string("does not open: ") + serial_text::kBusyPort + " (", 0), 0u) << answer;
  EXPECT_NE(answer.find("Access is denied."), std::string::npos) << answer;

  // The open itself still succeeds here; only reading the lines fails, so the answer keeps
  // "opens;" and then names the failed status read.
  state->Fail("Status");
  EXPECT_EQ(DescribeOpening([&](const std::string&) { return std::make_unique<FakeSerialDevice>(state); }, "COM3"),
            std::string("opens; the lines cannot be read: ") + serial_text::kGetCommModemStatus);
}

// The watch's time is up at once (0 ms): what had happened by then is reported, nothing waits.
TEST(PortCheckTest, EachBatchOfLineEventsIsOneLineWithTheLinesThen) {
  // One batch of events pushed into the fake; hungUp makes the device report itself gone, and
  // lines are the report lines expected for it.
  struct Case {
    const char* name;
    unsigned events;
    std::string bytes;
    bool hungUp;
    std::vector<std::string> lines;
  };
  // The clock gives 1234 ms, shown as "+1.2 s". Line events end with the states read then,
  // received data gives only a byte count, and an error on a hung-up device hides the DSR flag
  // that came with it. An empty batch reports nothing.
  for (const Case& c : std::vector<Case>{
           {"lines", kEventCts | kEventDsr, "", false, {"+1.2 s: CTS, DSR; CTS on, DSR off, RI off, DCD on"}},
           {"ring", kEventRing, "", false, {"+1.2 s: RI rang; CTS on, DSR off, RI off, DCD on"}},
           {"data", kEventRxChar, "abc", false, {"+1.2 s: 3 bytes received"}},
           {"failure", kEventError | kEventDsr, "", true, {"+1.2 s: the device failed (gone)"}},
           {"nothing", kEventNone, "", false, {}},
       }) {
    auto state = std::make_shared<FakeDeviceState>();
    state->status = ModemStatus{true, false, false, true};
    state->hungUp = c.hungUp;
    state->Push(c.events, c.bytes);
    FakeSerialDevice device(state);
    // Zero milliseconds ends the watch at once, so only the batch already queued is read; the
    // lambda is the clock for the time stamp.
    EXPECT_EQ(WatchLineEvents(device, milliseconds(0), [] { return milliseconds(1234); }), c.lines) << c.name;
  }
}

TEST(PortCheckTest, AFailingStatusReadEndsTheWatchWithItsText) {
  auto state = std::make_shared<FakeDeviceState>();
  state->Push(kEventDsr);
  state->Fail("Status");
  FakeSerialDevice device(state);
  // 500 ms is shown as "+0.5 s", and the failed status read replaces the line states in that
  // batch's one line.
  EXPECT_EQ(WatchLineEvents(device, milliseconds(0), [] { return milliseconds(500); }),
            (std::vector<std::string>{std::string("+0.5 s: ") + serial_text::kGetCommModemStatus}));
}

}  // namespace
