// The real Windows device and port object over a stand-in for Windows' communications calls: the
// names it opens, the DCB and time-outs it sets, line changes and rings, data both ways, a port
// without modem lines (Wine on a pseudo-terminal), a pulled adapter, the order of a close and how
// soon it ends. Runs on Linux in the normal suite and on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fake_comm_system.h"
#include "queue_poster.h"
#include "serial/com_port.h"
#include "serial/win32/com_port_path.h"
#include "serial/win32/win32_serial_device.h"

namespace {

using Strings = std::vector<std::string>;
using namespace comm_modem;

template <typename Call>
std::string TextThrownBy(Call call) {
  try {
    call();
  } catch (const SerialError& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

class Win32DeviceTest : public ::testing::Test {
 protected:
  Win32DeviceTest() {
    port = std::make_unique<ComPort>(poster, [this](const std::string& name, const LineSettings& settings) {
      auto device = Win32SerialDevice::Open(name, settings, comm);
      device_ = device.get();
      return device;
    });
    SerialEventHandlers handlers;
    handlers.ring = [this] { handled.push_back("ring"); };
    handlers.ctsChanged = [this](bool on) { handled.push_back(on ? "cts1" : "cts0"); };
    handlers.dsrChanged = [this](bool on) { handled.push_back(on ? "dsr1" : "dsr0"); };
    handlers.dcdChanged = [this](bool on) { handled.push_back(on ? "dcd1" : "dcd0"); };
    handlers.receiveBufferNearlyFull = [this] { handled.push_back("full"); };
    port->SetEventHandlers(handlers);
    port->SetPortName(FakeCommSystem::kName);
  }

  Win32SerialDevice& Device() { return *device_; }

  // Changes the inputs at once and runs the batch the port hands over.
  Strings Deliver(const std::vector<FakeCommSystem::Change>& changes) {
    handled.clear();
    comm->SetInputs(changes);
    EXPECT_TRUE(poster.WaitForPost()) << "no line event came";
    poster.RunOne();
    return handled;
  }

  // What has come into the port's buffer once the device has read every byte received and
  // waits again; taken from the buffer.
  std::string ReceivedByThePort() {
    EXPECT_TRUE(comm->WaitUntilWaiting());
    return port->ReadText(kReceiveBufferSize);
  }

  // The calls of a close, as the port saw them.
  Strings Steps(std::size_t from) {
    Strings steps;
    const Strings log = comm->Log();
    for (std::size_t i = from; i < log.size(); ++i) {
      const std::string& entry = log[i];
      if (entry.rfind("EscapeCommFunction", 0) == 0 || entry.rfind("PurgeComm", 0) == 0 || entry == "Close" ||
          entry == "WaitCommEvent cancelled")
        steps.push_back(entry);
    }
    return steps;
  }

  const std::shared_ptr<FakeCommSystem> comm = std::make_shared<FakeCommSystem>();
  QueuePoster poster;
  std::unique_ptr<ComPort> port;
  Win32SerialDevice* device_ = nullptr;
  Strings handled;
};

TEST(ComPortPathTest, AnyNameOpensInTheDeviceNamespaceAsTyped) {
  struct Case {
    const char* name;
    const char* path;
  };
  const std::string longName(255, 'P');  // as long as the port dialog takes
  for (const Case& c : std::vector<Case>{
           {"COM1", "\\\\.\\COM1"},
           {"com10", "\\\\.\\com10"},
           {"COM256", "\\\\.\\COM256"},
           {"COM257", "\\\\.\\COM257"},
           {"CNCA0", "\\\\.\\CNCA0"},
           {"cncb0", "\\\\.\\cncb0"},
           {"VSP_COM-A", "\\\\.\\VSP_COM-A"},
           {"\\\\.\\COM5", "\\\\.\\COM5"},
           {"\\\\?\\GLOBALROOT\\Device\\Serial0", "\\\\?\\GLOBALROOT\\Device\\Serial0"},
           {"Порт 1", "\\\\.\\Порт 1"},
       }) {
    EXPECT_EQ(ComPortPath(c.name), std::string(c.path)) << c.name;
  }
  EXPECT_EQ(ComPortPath(longName), "\\\\.\\" + longName);
  EXPECT_EQ(ComPortPath(""), std::nullopt);
}

TEST(ComPortPathTest, ComNumbersAreOneToTwoHundredFiftySix) {
  EXPECT_EQ(ComPortNumber("COM1"), 1u);
  EXPECT_EQ(ComPortNumber("com10"), 10u);
  EXPECT_EQ(ComPortNumber("COM256"), 256u);
  for (const char* name : {"", "COM", "COM0", "COM01", "COM257", "COM1000", "COM-1", "COM1 ", "LPT1", "SIM",
                           "\\\\.\\COM1", "CNCA0", "COMX"})
    EXPECT_EQ(ComPortNumber(name), std::nullopt) << name;
}

TEST(ComPortPathTest, TheSameDeviceWhateverTheCaseOrATypedDevicePrefix) {
  EXPECT_TRUE(SameDeviceName("COM3", "com3"));
  EXPECT_TRUE(SameDeviceName("\\\\.\\cnca0", "CNCA0"));
  EXPECT_TRUE(SameDeviceName("CNCA0", "\\\\?\\CNCA0"));
  EXPECT_FALSE(SameDeviceName("CNCA0", "CNCA1"));
  EXPECT_FALSE(SameDeviceName("COM3", "COM30"));
  EXPECT_FALSE(SameDeviceName("COM3", "\\COM3"));
}

TEST_F(Win32DeviceTest, AVirtualNullModemsPortOpensByItsOwnName) {
  comm->Replug("\\\\.\\CNCA0");
  for (const char* typed : {"CNCA0", "\\\\.\\CNCA0"}) {
    port->SetPortName(typed);
    port->Open();
    EXPECT_TRUE(port->IsOpen()) << typed;
    port->Close();
  }
  port->SetPortName("CNCA1");
  EXPECT_EQ(TextThrownBy([&] { port->Open(); }), serial_text::kMissingPort);
}

TEST_F(Win32DeviceTest, OpenSetsTheLineWithoutFlowControlAndThenRaisesDtrAndRts) {
  LineSettings settings;  // 9600 8N1
  port->SetLineSettings(settings);
  port->Open();
  const CommLineState s = comm->State();
  EXPECT_EQ(s.baudRate, 9600u);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.parity, comm_dcb::kNoParity);
  EXPECT_EQ(s.stopBits, comm_dcb::kOneStopBit);
  EXPECT_TRUE(s.binary);
  EXPECT_FALSE(s.parityCheck);
  EXPECT_FALSE(s.outxCtsFlow || s.outxDsrFlow || s.dsrSensitivity || s.outX || s.inX) << "no flow control";
  EXPECT_EQ(s.dtrControl, comm_dcb::kDtrControlDisable) << "the state must not raise DTR by itself";
  EXPECT_EQ(s.rtsControl, comm_dcb::kRtsControlDisable);
  EXPECT_FALSE(s.abortOnError);
  // Reads never wait; a write is bounded as on the tty.
  const CommTimeouts t = comm->Timeouts();
  EXPECT_EQ(t.readInterval, kCommMaxTimeout);
  EXPECT_EQ(t.readTotalMultiplier, 0u);
  EXPECT_EQ(t.readTotalConstant, 0u);
  EXPECT_EQ(t.writeTotalConstant, 1000u);
  EXPECT_EQ(t.writeTotalMultiplier, 100u);
  EXPECT_EQ(comm->QueueSizes(), (std::vector<std::uint32_t>{kWin32InQueue, kWin32OutQueue}));
  EXPECT_EQ(comm->Mask(), kWin32LineEventMask);
  EXPECT_TRUE(Device().WatchesLines());
  // The lines go up by the program's own requests, after the state is set.
  const Strings log = comm->Log();
  Strings order;
  for (const std::string& entry : log)
    if (entry == "SetCommState" || entry.rfind("EscapeCommFunction", 0) == 0) order.push_back(entry);
  EXPECT_EQ(order, (Strings{"SetCommState", "EscapeCommFunction SETDTR", "EscapeCommFunction SETRTS"}));
  EXPECT_TRUE(comm->Dtr());
  EXPECT_TRUE(comm->Rts());
  EXPECT_EQ(port->TakeOpenNotice(), "");
  port->Close();
}

TEST_F(Win32DeviceTest, OtherLineSettingsReachTheDcb) {
  LineSettings settings;
  settings.baudRate = 115200;
  settings.byteSize = 7;
  settings.parity = Parity::Mark;
  settings.stopBits = StopBits::Two;
  port->SetLineSettings(settings);
  port->Open();
  const CommLineState s = comm->State();
  EXPECT_EQ(s.baudRate, 115200u);
  EXPECT_EQ(s.byteSize, 7);
  EXPECT_EQ(s.parity, comm_dcb::kMarkParity);
  EXPECT_EQ(s.stopBits, comm_dcb::kTwoStopBits);
  EXPECT_TRUE(s.parityCheck);
  port->Close();
}

TEST_F(Win32DeviceTest, OutputsFollowRequestsAndACloseDropsDtrThenRtsPurgesEndsTheWaitAndReleases) {
  port->Open();
  ASSERT_TRUE(comm->WaitUntilWaiting());
  port->SetDtr(false);
  EXPECT_FALSE(comm->Dtr());
  EXPECT_TRUE(comm->Rts());
  port->SetRts(false);
  port->SetDtr(true);
  EXPECT_TRUE(comm->Dtr());
  EXPECT_FALSE(comm->Rts());
  const std::size_t from = comm->LogSize();
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(comm->IsOpen());
  EXPECT_EQ(Steps(from), (Strings{"EscapeCommFunction CLRDTR", "EscapeCommFunction CLRRTS", "PurgeComm",
                                  "WaitCommEvent cancelled", "Close"}));
}

struct RingDriver {
  const char* name;
  bool bothEdges;
};

void PrintTo(const RingDriver& row, std::ostream* out) { *out << row.name; }

class Win32LineChangeTest : public Win32DeviceTest, public ::testing::WithParamInterface<RingDriver> {};

// The cases of the tty device's line test, and a ring whose edges come apart.
TEST_P(Win32LineChangeTest, ChangesArriveWithTheirStateAndTheStatesAtOpenAreNotReported) {
  comm->RingOnBothEdges(GetParam().bothEdges);
  comm->SetInputs({{kDsrOn, true}, {kCtsOn, true}});  // as at open
  port->Open();
  const std::vector<std::pair<std::vector<FakeCommSystem::Change>, Strings>> steps = {
      {{{kRlsdOn, true}}, {"dcd1"}},
      {{{kDsrOn, false}}, {"dsr0"}},
      {{{kCtsOn, false}}, {"cts0"}},
      // A ring shorter than one look at the lines, and a change of another line with it.
      {{{kRingOn, true}, {kRingOn, false}, {kDsrOn, true}}, {"ring", "dsr1"}},
      {{{kRlsdOn, false}, {kCtsOn, true}}, {"cts1", "dcd0"}},
      // A pulse: the line went and came back before anyone looked. Reported, with the state now,
      // as the tty device reports what its counters show.
      {{{kCtsOn, false}, {kCtsOn, true}}, {"cts1"}},
      // RI rising is no ring (whether or not the driver tells of it); its fall is.
      {{{kRingOn, true}, {kRlsdOn, true}}, {"dcd1"}},
      {{{kRingOn, false}}, {"ring"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(comm->WaitUntilWaiting());  // the change must end the wait
    EXPECT_EQ(Deliver(steps[i].first), steps[i].second) << "step " << i;
  }
  poster.RunAll();
  port->Close();
  EXPECT_FALSE(comm->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Drivers, Win32LineChangeTest,
                         ::testing::Values(RingDriver{"RingOnTrailingEdge", false}, RingDriver{"RingOnBothEdges", true}),
                         [](const ::testing::TestParamInfo<RingDriver>& info) { return std::string(info.param.name); });

TEST_F(Win32DeviceTest, ChangesBetweenTwoWaitsAreNotLost) {
  port->Open();
  ASSERT_TRUE(comm->WaitUntilWaiting());
  comm->SetInputs({{kCtsOn, true}});
  ASSERT_TRUE(poster.WaitForPost());  // the port's thread now waits for the batch to be run
  comm->SetInputs({{kDsrOn, true}});  // while no wait is pending
  handled.clear();
  ASSERT_TRUE(poster.RunUntil([&] { return handled.size() >= 2; }));
  EXPECT_EQ(handled, (Strings{"cts1", "dsr1"}));
  port->Close();
}

TEST_F(Win32DeviceTest, DataBothWaysWithEveryByteValueAndTheEightyPercentMark) {
  port->Open();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  port->Write(all);
  EXPECT_EQ(comm->Sent(), all);
  EXPECT_EQ(comm->LastWriteLimit(), 1000u + 100u * 256u);

  comm->Receive(all);
  EXPECT_EQ(ReceivedByThePort(), all);
  handled.clear();
  comm->Receive(std::string(kReceive80PercentMark, 'x'));
  ASSERT_TRUE(poster.RunUntil([&] { return !handled.empty(); }));
  EXPECT_EQ(handled, Strings{"full"});
  EXPECT_EQ(port->ReadText(kReceiveBufferSize).size(), kReceive80PercentMark);
  EXPECT_TRUE(Device().Read(16).empty());
  EXPECT_EQ(comm->ReadsOfNothing(), 0) << "a read asks only for what has arrived";
  port->Close();
}

TEST_F(Win32DeviceTest, BytesAReadLeftBehindComeWithoutANewArrival) {
  comm->LimitReads(7);  // the driver hands out bytes in small pieces
  port->Open();
  const std::string bytes = "bytes that take several reads";
  comm->Receive(bytes);
  EXPECT_EQ(ReceivedByThePort(), bytes);
  port->Close();
}

TEST_F(Win32DeviceTest, AWriteThatRunsOutOfTimeFailsWithTheWriteText) {
  port->Open();
  comm->StallWrites(true, true);
  try {
    port->Write("abc");
    ADD_FAILURE() << "written";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kWrite);
    EXPECT_FALSE(e.Cause().Known()) << "the limit is the program's own";
  }
  EXPECT_EQ(comm->LastWriteLimit(), 1300u);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_FALSE(port->IsAway());
  port->Close();
}

// Wine on a pseudo-terminal: the line calls fail with ERROR_NOT_SUPPORTED.
TEST_F(Win32DeviceTest, APortWithoutModemLinesCarriesDataAndSaysSo) {
  comm->RemoveModemLines();
  port->Open();
  EXPECT_EQ(port->TakeOpenNotice(), DataOnlyPortNotice(FakeCommSystem::kName));
  EXPECT_EQ(comm->Mask(), kWin32DataEventMask);
  EXPECT_FALSE(Device().WatchesLines());
  port->SetDtr(true);  // drives nothing, fails nothing
  port->SetRts(false);
  const ModemStatus status = port->ReadInputLines();
  EXPECT_FALSE(status.cts || status.dsr || status.ring || status.dcd);
  comm->Receive("data");
  EXPECT_EQ(ReceivedByThePort(), "data");
  port->Write("back");
  EXPECT_EQ(comm->Sent(), "back");
  port->Close();
  EXPECT_FALSE(comm->IsOpen());
}

TEST_F(Win32DeviceTest, AWaitThatRefusesTheLinesFallsBackToData) {
  comm->RefuseLineWait();
  port->Open();
  ASSERT_TRUE(comm->WaitForLogEntry("WaitCommEvent failed 50"));
  ASSERT_TRUE(comm->WaitUntilWaiting());
  EXPECT_EQ(comm->Mask(), kWin32DataEventMask);
  EXPECT_FALSE(Device().WatchesLines());
  comm->SetInputs({{kCtsOn, true}});
  EXPECT_TRUE(port->ReadInputLines().cts) << "the lines are still read when asked";
  comm->Receive("still data");
  EXPECT_EQ(ReceivedByThePort(), "still data");
  poster.RunAll();
  EXPECT_EQ(handled, Strings{}) << "no line events without the lines' wait";
  port->Close();
}

// Wine on a pseudo-terminal ends every WaitCommEvent at once as cancelled; the port still answers,
// so it has not gone: its bytes are polled for, and a close still ends the polling at once.
TEST_F(Win32DeviceTest, ADriverThatAbortsEveryWaitIsPolledForData) {
  comm->RemoveModemLines();
  comm->AbortWaitsAtOnce();
  port->Open();
  ASSERT_TRUE(comm->WaitForSignalWaits(2));
  EXPECT_TRUE(Device().PollsForData());
  EXPECT_FALSE(port->IsAway());
  EXPECT_EQ(comm->Calls("WaitCommEvent"), 1) << "no more waits once they are known to fail";
  comm->Receive("polled");
  ASSERT_TRUE(comm->WaitUntilReadAndPollingAgain());
  EXPECT_EQ(port->ReadText(kReceiveBufferSize), "polled");
  auto close = std::async(std::launch::async, [&] { port->Close(); });
  ASSERT_EQ(close.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the close hangs";
  close.get();
  EXPECT_FALSE(comm->IsOpen());
}

struct OpenFailure {
  const char* name;
  const char* portName;
  const char* method;  // "": the name decides (the stand-in has only its own port)
  CommError error;
  const char* text;
};

void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }

class Win32OpenFailureTest : public Win32DeviceTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(Win32OpenFailureTest, RaisesTheTextWithWindowsCauseReleasesThePortAndTheNextOpenWorks) {
  const OpenFailure& f = GetParam();
  port->SetPortName(f.portName);
  if (*f.method) comm->FailCall(f.method, f.error);
  try {
    port->Open();
    ADD_FAILURE() << "opened";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), f.text);
    const SystemCause expected =
        f.error ? SystemCause{SystemCause::Kind::Windows, f.error, FakeCommSystem::TextOf(f.error)} : SystemCause{};
    EXPECT_EQ(e.Cause(), expected);
  }
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(comm->IsOpen());
  port->SetPortName(FakeCommSystem::kName);
  port->Open();
  EXPECT_TRUE(port->IsOpen());
  port->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Win32OpenFailureTest,
    ::testing::Values(
        // Any name is asked for: one no device has is missing, with Windows' own answer.
        OpenFailure{"NotAComName", "ttyUSB0", "", comm_error::kFileNotFound, serial_text::kMissingPort},
        OpenFailure{"Com0", "COM0", "", comm_error::kFileNotFound, serial_text::kMissingPort},
        OpenFailure{"Com257", "COM257", "", comm_error::kFileNotFound, serial_text::kMissingPort},
        OpenFailure{"Empty", "", "", 0, serial_text::kMissingPort},
        OpenFailure{"Missing", "COM9", "", comm_error::kFileNotFound, serial_text::kMissingPort},
        OpenFailure{"Busy", "COM3", "Open", comm_error::kAccessDenied, serial_text::kBusyPort},
        OpenFailure{"Shared", "COM3", "Open", comm_error::kSharingViolation, serial_text::kBusyPort},
        OpenFailure{"Buffers", "COM3", "SetupComm", comm_error::kInvalidParameter, serial_text::kSetupComm},
        OpenFailure{"ReadState", "COM3", "GetCommState", comm_error::kGenFailure, serial_text::kSetCommState},
        OpenFailure{"WriteState", "COM3", "SetCommState", comm_error::kInvalidParameter, serial_text::kSetCommState},
        OpenFailure{"Timeouts", "COM3", "SetCommTimeouts", comm_error::kInvalidParameter,
                    serial_text::kSetCommTimeouts},
        OpenFailure{"ReadLines", "COM3", "GetCommModemStatus", comm_error::kGenFailure,
                    serial_text::kGetCommModemStatus},
        OpenFailure{"RaiseLines", "COM3", "EscapeCommFunction", comm_error::kGenFailure,
                    serial_text::kEscapeCommFunction},
        OpenFailure{"Mask", "COM3", "SetCommMask", comm_error::kInvalidParameter, serial_text::kSetupComm},
        OpenFailure{"CancelSignal", "COM3", "CreateSignal", 8, serial_text::kSetupComm},
        OpenFailure{"Errors", "COM3", "ClearCommError", comm_error::kGenFailure, serial_text::kClearCommError}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(Win32DeviceTest, APortHeldByAnotherProgramIsBusy) {
  comm->HoldElsewhere(true);
  EXPECT_EQ(TextThrownBy([&] { port->Open(); }), serial_text::kBusyPort);
  comm->HoldElsewhere(false);
  port->Open();
  // This program's own second open of it is refused the same way.
  EXPECT_EQ(TextThrownBy([&] { Win32SerialDevice::Open(FakeCommSystem::kName, LineSettings{}, comm); }),
            serial_text::kBusyPort);
  port->Close();
}

struct Unplug {
  const char* name;
  CommError error;
  bool waitEndsEmpty;
};

void PrintTo(const Unplug& row, std::ostream* out) { *out << row.name; }

class Win32UnplugTest : public Win32DeviceTest, public ::testing::WithParamInterface<Unplug> {};

TEST_P(Win32UnplugTest, AGoneDeviceIsReleasedAtOnceRequestsFailAsGoneAndThePortRecovers) {
  const Unplug& u = GetParam();
  port->Open();
  ASSERT_TRUE(comm->WaitUntilWaiting());
  comm->Unplug(u.error, u.waitEndsEmpty);
  // The port lets the dead handle go at once and is away.
  ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway(); }));
  EXPECT_FALSE(comm->IsOpen());
  EXPECT_TRUE(port->IsOpen());
  EXPECT_THROW(port->SetDtr(false), DeviceGoneError);
  EXPECT_EQ(TextThrownBy([&] { port->SetRts(false); }), serial_text::kEscapeCommFunction);
  EXPECT_EQ(TextThrownBy([&] { port->Write("x"); }), serial_text::kWrite);
  EXPECT_EQ(TextThrownBy([&] { port->ReadInputLines(); }), serial_text::kGetCommModemStatus);
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  poster.RunAll();
  EXPECT_TRUE(handled.empty()) << "a loss is no line change";

  EXPECT_EQ(TextThrownBy([&] { port->Open(); }), serial_text::kMissingPort);
  comm->Replug();
  port->Open();
  port->SetDtr(false);
  EXPECT_FALSE(comm->Dtr());
  EXPECT_TRUE(comm->Rts());
  port->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Win32UnplugTest,
    ::testing::Values(Unplug{"OperationAborted", comm_error::kOperationAborted, false},
                      Unplug{"AccessDenied", comm_error::kAccessDenied, false},
                      Unplug{"BadCommand", comm_error::kBadCommand, false},
                      Unplug{"GenFailure", comm_error::kGenFailure, false},
                      Unplug{"DeviceNotConnected", comm_error::kDeviceNotConnected, false},
                      // The wait completes with no events; the next call finds the device gone.
                      Unplug{"WaitEndsEmpty", comm_error::kBadCommand, true}),
    [](const ::testing::TestParamInfo<Unplug>& info) { return std::string(info.param.name); });

TEST_F(Win32DeviceTest, AnAdapterPulledDuringAWriteFailsItAsGoneAndThePortIsAway) {
  port->Open();
  ASSERT_TRUE(comm->WaitUntilWaiting());
  comm->StallWrites(true);
  auto write = std::async(std::launch::async, [&] { port->Write("abc"); });
  ASSERT_TRUE(comm->WaitUntilWriteStalls());
  comm->Unplug(comm_error::kDeviceNotConnected);
  ASSERT_EQ(write.wait_for(FakeCommSystem::kHangGuard), std::future_status::ready);
  EXPECT_THROW(write.get(), DeviceGoneError);
  ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway(); }));
  EXPECT_FALSE(comm->IsOpen());
  port->Close();
}

TEST_F(Win32DeviceTest, ARequestThatFindsTheDeviceGoneHandsItToThePortsThread) {
  port->Open();
  ASSERT_TRUE(comm->WaitUntilWaiting());
  comm->FailCall("EscapeCommFunction", comm_error::kGenFailure);  // the adapter stopped answering
  EXPECT_THROW(port->SetDtr(false), DeviceGoneError);
  ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway(); }));
  EXPECT_FALSE(comm->IsOpen());
  port->Close();
}

TEST_F(Win32DeviceTest, ACloseWhileAWaitIsPendingEndsWithinTheBound) {
  port->Open();
  ASSERT_TRUE(comm->WaitUntilWaiting());
  auto close = std::async(std::launch::async, [&] { port->Close(); });
  // Only the cancel signal ends the stand-in's wait: the close cannot pass by a time-out.
  ASSERT_EQ(close.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the close hangs";
  close.get();
  EXPECT_TRUE(comm->WaitForLogEntry("WaitCommEvent cancelled"));
  EXPECT_FALSE(comm->IsOpen());
}

}  // namespace
