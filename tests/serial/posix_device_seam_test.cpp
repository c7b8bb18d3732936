// The real POSIX device and port object over a stand-in tty: the order of a close and what a
// failing step leaves behind, an unplugged adapter, line changes through each way of watching,
// and the texts of failed opens. The stand-in makes the failures and line changes that real
// ttys give only with real adapters (pseudo-terminals have no modem lines).
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fake_tty_system.h"
#include "queue_poster.h"
#include "serial/com_port.h"
#include "serial/posix/posix_serial_device.h"

namespace {

using Strings = std::vector<std::string>;

bool Interesting(const std::string& entry) {
  for (const char* step : {"SetModemBits", "ClearModemBits", "Flush", "Close", "WaitModemChange interrupted",
                           "WaitModemChange failed"})
    if (entry.rfind(step, 0) == 0) return true;
  return false;
}

// The steps of a close as the tty saw them: line changes, purge, the end of the watcher's wait,
// the release. (The watcher may be sent its wake-up signal more than once.)
Strings Steps(const Strings& log, std::size_t from) {
  Strings steps;
  for (std::size_t i = from; i < log.size(); ++i)
    if (Interesting(log[i]) && (steps.empty() || steps.back() != log[i])) steps.push_back(log[i]);
  return steps;
}

class PosixDeviceSeamTest : public ::testing::Test {
 protected:
  PosixDeviceSeamTest() {
    port = std::make_unique<ComPort>(poster, [this](const std::string& name, const LineSettings& settings) {
      PosixDeviceOptions options;
      options.tty = tty;
      options.modemRecheck = recheck;
      auto device = PosixSerialDevice::Open(name, settings, options);
      device_ = device.get();
      return device;
    });
    SerialEventHandlers handlers;
    handlers.ring = [this] { handled.push_back("ring"); };
    handlers.ctsChanged = [this](bool on) { handled.push_back(on ? "cts1" : "cts0"); };
    handlers.dsrChanged = [this](bool on) { handled.push_back(on ? "dsr1" : "dsr0"); };
    handlers.dcdChanged = [this](bool on) { handled.push_back(on ? "dcd1" : "dcd0"); };
    port->SetEventHandlers(handlers);
    port->SetPortName(FakeTtySystem::kPath);
  }

  // The device the port opened last; valid until the port releases it.
  PosixSerialDevice& Device() { return *device_; }

  // Changes the inputs at once and runs the batch the port hands over.
  Strings Deliver(const std::vector<FakeTtySystem::Change>& changes) {
    handled.clear();
    tty->SetInputs(changes);
    EXPECT_TRUE(poster.WaitForPost()) << "no line event came";
    poster.RunOne();
    return handled;
  }

  std::chrono::milliseconds recheck{0};  // none: changes must come through the wait
  const std::shared_ptr<FakeTtySystem> tty = std::make_shared<FakeTtySystem>();
  QueuePoster poster;
  std::unique_ptr<ComPort> port;
  PosixSerialDevice* device_ = nullptr;
  Strings handled;
};

template <typename Call>
std::string TextThrownBy(Call call) {
  try {
    call();
  } catch (const SerialError& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST_F(PosixDeviceSeamTest, CloseDropsDtrThenRtsThenPurgesThenStopsWatchingThenReleases) {
  port->Open();
  ASSERT_TRUE(tty->WaitUntilWatcherWaits());
  EXPECT_EQ(tty->Lines() & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS) << "the open raises both";
  const std::size_t from = tty->LogSize();
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(tty->IsOpen());
  EXPECT_EQ(Steps(tty->Log(), from),
            (Strings{"ClearModemBits DTR", "ClearModemBits RTS", "Flush", "WaitModemChange interrupted", "Close"}));
  EXPECT_EQ(tty->Lines() & (TIOCM_DTR | TIOCM_RTS), 0);
}

// A change in the instant before TIOCMIWAIT takes its snapshot does not end that wait. The one
// comparison made a while after the watcher went back to waiting reports it; after that nothing
// reads the lines until the driver wakes the watcher again.
TEST_F(PosixDeviceSeamTest, ChangeJustBeforeTheWaitIsReportedByOneRecheckAndThenNothingPolls) {
  recheck = std::chrono::milliseconds(30);
  port->Open();
  ASSERT_TRUE(tty->WaitUntilWatcherWaits());
  tty->SetInputsBeforeNextWait({{TIOCM_DSR, true}});
  Strings seen = Deliver({{TIOCM_CTS, true}});  // the watcher wakes, then waits again
  while (std::find(seen.begin(), seen.end(), "dsr1") == seen.end()) {
    ASSERT_TRUE(poster.WaitForPost()) << "the hidden change was never reported";
    handled.clear();
    poster.RunOne();
    seen.insert(seen.end(), handled.begin(), handled.end());
  }
  EXPECT_EQ(seen, (Strings{"cts1", "dsr1"}));
  // The recheck is over once the device waits with no time limit and the watcher is back in its
  // wait; however late a loaded machine gets there, nothing reads the lines after that.
  ASSERT_TRUE(tty->WaitUntilPollWithoutLimit());
  ASSERT_TRUE(tty->WaitUntilWatcherWaits());
  const int reads = tty->Calls("InterruptCounts");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // five more periods
  EXPECT_EQ(tty->Calls("InterruptCounts"), reads) << "the lines are still read while nothing happens";
  EXPECT_EQ(poster.Pending(), 0u);
}

struct CloseFailure {
  const char* name;
  const char* method;
  int nth;
  int errnoValue;
  const char* text;
  Strings steps;  // what the tty saw of the failed close
  bool released;  // a device that failed as unplugged ones do is let go
};

void PrintTo(const CloseFailure& row, std::ostream* out) { *out << row.name; }

class CloseFailureTest : public PosixDeviceSeamTest, public ::testing::WithParamInterface<CloseFailure> {};

TEST_P(CloseFailureTest, StopsAtTheFailedStepAndLeavesThePortOpen) {
  const CloseFailure& c = GetParam();
  port->Open();
  ASSERT_TRUE(tty->WaitUntilWatcherWaits());
  tty->FailCall(c.method, c.errnoValue, c.nth);
  const std::size_t from = tty->LogSize();
  EXPECT_EQ(TextThrownBy([&] { port->Close(); }), c.text);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(Steps(tty->Log(), from), c.steps);
  EXPECT_EQ(tty->IsOpen(), !c.released);
  port->Close();  // the next close completes
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(tty->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CloseFailureTest,
    ::testing::Values(
        // EPROTO: a USB transfer that failed once; the adapter is still there.
        CloseFailure{"DtrOff", "ClearModemBits", 1, EPROTO, serial_text::kEscapeCommFunction,
                     {"ClearModemBits DTR failed EPROTO"}, false},
        CloseFailure{"RtsOff", "ClearModemBits", 2, EPROTO, serial_text::kEscapeCommFunction,
                     {"ClearModemBits DTR", "ClearModemBits RTS failed EPROTO"}, false},
        CloseFailure{"Purge", "Flush", 1, EPROTO, serial_text::kPurgeComm,
                     {"ClearModemBits DTR", "ClearModemBits RTS", "Flush failed EPROTO"}, false}),
    [](const ::testing::TestParamInfo<CloseFailure>& info) { return std::string(info.param.name); });

TEST_F(PosixDeviceSeamTest, ACloseThatFindsTheDeviceGoneCompletesAndReleasesIt) {
  port->Open();
  ASSERT_TRUE(tty->WaitUntilWatcherWaits());
  tty->FailCall("ClearModemBits", EIO, 1);  // the adapter was pulled just now
  port->Close();
  poster.RunAll();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(tty->IsOpen());
}

struct Unplug {
  const char* name;
  int errnoValue;
  int waitErrno;
  const char* waitErrnoName;
};

void PrintTo(const Unplug& row, std::ostream* out) { *out << row.name; }

class UnplugTest : public PosixDeviceSeamTest, public ::testing::WithParamInterface<Unplug> {};

TEST_P(UnplugTest, RequestsFailWithTheTextsAndThePortRecovers) {
  const Unplug& u = GetParam();
  port->Open();
  ASSERT_TRUE(tty->WaitUntilWatcherWaits());
  tty->Unplug(u.errnoValue, u.waitErrno);
  // The watcher's wait ends with the failure and it waits no more.
  ASSERT_TRUE(tty->WaitForLogEntry(std::string("WaitModemChange failed ") + u.waitErrnoName));
  const int waits = tty->Calls("WaitModemChange");
  // The port lets the dead handle go at once (the kernel can then give the name back) and is away.
  ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway(); }));
  EXPECT_FALSE(tty->IsOpen());
  EXPECT_TRUE(port->IsOpen());

  EXPECT_EQ(TextThrownBy([&] { port->SetDtr(false); }), serial_text::kEscapeCommFunction);
  EXPECT_THROW(port->SetDtr(false), DeviceGoneError);
  EXPECT_EQ(TextThrownBy([&] { port->SetRts(false); }), serial_text::kEscapeCommFunction);
  EXPECT_EQ(TextThrownBy([&] { port->Write("x"); }), serial_text::kWrite);
  EXPECT_EQ(TextThrownBy([&] { port->ReadInputLines(); }), serial_text::kGetCommModemStatus);
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(tty->Calls("WaitModemChange"), waits);
  poster.RunAll();
  EXPECT_TRUE(handled.empty()) << "a hang-up is no line change";

  // While the adapter is out its name is gone; plugged back in, it opens and works.
  EXPECT_EQ(TextThrownBy([&] { port->Open(); }), serial_text::kMissingPort);
  tty->Replug();
  port->Open();
  port->SetDtr(false);
  EXPECT_EQ(tty->Lines() & (TIOCM_DTR | TIOCM_RTS), TIOCM_RTS);
  port->Close();
}

INSTANTIATE_TEST_SUITE_P(Adapters, UnplugTest,
                         ::testing::Values(Unplug{"Eio", EIO, EIO, "EIO"},
                                           Unplug{"CdcAcmWaitEnodev", EIO, ENODEV, "ENODEV"}),  // cdc-acm's wait
                         [](const ::testing::TestParamInfo<Unplug>& info) { return std::string(info.param.name); });

struct Watching {
  const char* name;
  const char* unsupported;  // the call the driver lacks, or ""
  int errnoValue;
  ModemWatch watch;
  bool catchesShortRing;  // only the counters show a pulse between two looks at the lines
};

void PrintTo(const Watching& row, std::ostream* out) { *out << row.name; }

class LineChangeTest : public PosixDeviceSeamTest, public ::testing::WithParamInterface<Watching> {};

TEST_P(LineChangeTest, ChangesArriveWithTheirStateAndTheStatesAtOpenAreNotReported) {
  const Watching& w = GetParam();
  tty->SetInputs({{TIOCM_DSR, true}, {TIOCM_CTS, true}});  // as at open
  if (*w.unsupported) tty->FailAlways(w.unsupported, w.errnoValue);
  port->Open();
  const bool polling = w.watch == ModemWatch::kPolling;
  if (polling) {
    // The first wait fails; from then on the lines are read again and again without a change.
    ASSERT_TRUE(tty->WaitForCalls("WaitModemChange", 1));
    ASSERT_TRUE(tty->WaitForCalls("ModemBits", tty->Calls("ModemBits") + 3));
  }
  EXPECT_EQ(Device().Watch(), w.watch);

  const std::vector<std::pair<std::vector<FakeTtySystem::Change>, Strings>> steps = {
      {{{TIOCM_CD, true}}, {"dcd1"}},
      {{{TIOCM_DSR, false}}, {"dsr0"}},
      {{{TIOCM_CTS, false}}, {"cts0"}},
      {{{TIOCM_RNG, true}, {TIOCM_RNG, false}, {TIOCM_DSR, true}},
       w.catchesShortRing ? Strings{"ring", "dsr1"} : Strings{"dsr1"}},
      {{{TIOCM_CD, false}, {TIOCM_CTS, true}}, {"cts1", "dcd0"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!polling) {
      ASSERT_TRUE(tty->WaitUntilWatcherWaits());  // the change must wake the wait
    }
    EXPECT_EQ(Deliver(steps[i].first), steps[i].second) << "step " << i;
  }
  poster.RunAll();
  port->Close();
  EXPECT_FALSE(tty->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LineChangeTest,
    ::testing::Values(Watching{"WaitAndCounters", "", 0, ModemWatch::kInterruptCounts, true},
                      Watching{"WaitWithoutCounters", "InterruptCounts", ENOTTY, ModemWatch::kInterruptStatus, false},
                      Watching{"NoWaitEnotty", "WaitModemChange", ENOTTY, ModemWatch::kPolling, false},
                      Watching{"NoWaitEinval", "WaitModemChange", EINVAL, ModemWatch::kPolling, false}),
    [](const ::testing::TestParamInfo<Watching>& info) { return std::string(info.param.name); });

struct OpenFailure {
  const char* name;
  const char* method;
  int errnoValue;
  const char* text;
};

void PrintTo(const OpenFailure& row, std::ostream* out) { *out << row.name; }

class OpenFailureTest : public PosixDeviceSeamTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, RaisesTheTextWithTheSystemsCauseReleasesTheTtyAndTheNextOpenWorks) {
  const OpenFailure& f = GetParam();
  tty->FailCall(f.method, f.errnoValue);
  try {
    port->Open();
    ADD_FAILURE() << "opened";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), f.text);
    // The operator's text stays the layer's; the cause says what the system said.
    EXPECT_EQ(e.Cause(), ErrnoCause(f.errnoValue));
  }
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(tty->IsOpen());
  EXPECT_EQ(tty->Calls("Close"), std::string(f.method) == "Open" ? 0 : 1) << "a tty opened is closed again";
  port->Open();
  EXPECT_TRUE(port->IsOpen());
  port->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFailureTest,
    ::testing::Values(OpenFailure{"NoSuchFile", "Open", ENOENT, serial_text::kMissingPort},
                      OpenFailure{"NoDevice", "Open", ENXIO, serial_text::kMissingPort},
                      OpenFailure{"NoDriver", "Open", ENODEV, serial_text::kMissingPort},
                      OpenFailure{"NotATty", "IsTty", ENOTTY, serial_text::kMissingPort},
                      OpenFailure{"OpenBusy", "Open", EBUSY, serial_text::kBusyPort},
                      OpenFailure{"NoPermission", "Open", EACCES, serial_text::kBusyPort},
                      OpenFailure{"Locked", "Lock", EWOULDBLOCK, serial_text::kBusyPort},
                      OpenFailure{"Exclusive", "SetExclusive", EBUSY, serial_text::kBusyPort},
                      OpenFailure{"ReadSettings", "GetAttributes", EIO, serial_text::kSetCommState},
                      OpenFailure{"WriteSettings", "SetAttributes", EIO, serial_text::kSetCommState},
                      OpenFailure{"RaiseLines", "SetModemBits", EIO, serial_text::kSetCommState},
                      OpenFailure{"ReadLines", "ModemBits", EIO, serial_text::kSetCommState}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(PosixDeviceSeamTest, SettingsTakenOnlyInPartAreRefused) {
  tty->KeepSpeed();
  EXPECT_EQ(TextThrownBy([&] { port->Open(); }), serial_text::kSetCommState);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(tty->IsOpen());
}

}  // namespace
