// The port object across a device that goes away and comes back: released at once, away while
// gone, re-opened by itself when the return source says so, one message each way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_return_source.h"
#include "fake_serial_device.h"
#include "queue_poster.h"
#include "serial/com_port.h"

namespace {

// The fixture builds one ComPort whose open function records every call, and whose return source
// shares the `returns` state with the tests. The constructor opens the port at once under a by-id
// path.
class ComPortReturnTest : public ::testing::Test {
 protected:
  ComPortReturnTest() {
    // Every name and set of settings the port asks to open is recorded, so a reopen under a new
    // name shows in openedNames.
    port = std::make_unique<ComPort>(
        poster,
        [this](const std::string& name, const LineSettings& settings) {
          openedNames.push_back(name);
          openedSettings.push_back(settings);
          // While openable is false the open throws kMissingPort, as an adapter that has returned
          // but cannot be opened yet would.
          if (!openable) throw SerialError(serial_text::kMissingPort);
          // Each successful open appends a fresh device state. devices.size() therefore counts
          // opens, and Device() is always the newest.
          devices.push_back(std::make_shared<FakeDeviceState>());
          return std::make_unique<FakeSerialDevice>(devices.back());
        },
        std::make_shared<FakeReturnSource>(returns));
    SerialEventHandlers handlers;
    handlers.dsrChanged = [this](bool on) { notes.push_back(on ? "dsr1" : "dsr0"); };
    handlers.portLost = [this] { notes.push_back("lost"); };
    handlers.portBack = [this] { notes.push_back("back"); };
    handlers.returnWatchFailed = [this](const std::string& reason) { notes.push_back("watch failed: " + reason); };
    port->SetEventHandlers(handlers);
    // The port's own name differs from the names the return source reports, so the test can show
    // which one a reopen uses.
    port->SetPortName("/dev/serial/by-id/usb-FTDI_A0000000-if00-port0");
    port->Open();
  }

  FakeDeviceState& Device() { return *devices.back(); }

  // The device hangs up as a pulled adapter does; waits until the port has taken it in.
  void PullOut() {
    // PullOut makes every later line or write call fail as on a pulled adapter, then pushes an
    // error event. It waits until the port is away and the watch has started.
    Device().hungUp = true;
    Device().Fail("DTR");
    Device().Fail("RTS");
    Device().Fail("Write");
    Device().Push(kEventError);
    ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway() && returns->watching; }));
  }

  void ComesBackAs(const std::string& name) {
    // MayBeBack passes the new name to the port's callback. RunUntil runs posted closures until
    // the reopen has happened.
    returns->MayBeBack(name);
    ASSERT_TRUE(poster.RunUntil([&] { return !port->IsAway(); }));
  }

  QueuePoster poster;
  std::shared_ptr<FakeReturnState> returns = std::make_shared<FakeReturnState>();
  std::unique_ptr<ComPort> port;
  std::vector<std::shared_ptr<FakeDeviceState>> devices;
  std::vector<std::string> openedNames;
  std::vector<LineSettings> openedSettings;
  bool openable = true;
  std::vector<std::string> notes;
};

TEST_F(ComPortReturnTest, RemovalDuringABlockedWaitReleasesAtOnceAndTheReturnUnderAnotherNameReopens) {
  PullOut();
  // The device is released as soon as the loss is seen, while the port still counts as open.
  EXPECT_TRUE(devices[0]->Released());
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(notes, (std::vector<std::string>{"lost"}));
  // While away, requests fail instead of reaching a device.
  EXPECT_THROW(port->SetRts(true), SerialError);
  EXPECT_THROW(port->Write("FE"), SerialError);
  EXPECT_EQ(devices.size(), 1u) << "nothing opened while away";

  ComesBackAs("/dev/ttyUSB1");
  EXPECT_EQ(openedNames.back(), "/dev/ttyUSB1");
  // The reopen passes the same line settings the port held, here the untouched default of 9600.
  EXPECT_EQ(openedSettings.back().baudRate, 9600);
  EXPECT_EQ(port->PortName(), "/dev/serial/by-id/usb-FTDI_A0000000-if00-port0") << "the operator's name stays";
  EXPECT_EQ(notes, (std::vector<std::string>{"lost", "back"}));
  // A successful reopen stops the watch exactly once.
  EXPECT_EQ(returns->watchesStopped, 1);
  port->SetDtr(true);
  port->Write("FE");
  // The call log belongs to the new device, so only the calls made since the reopen appear.
  EXPECT_EQ(Device().Calls(), (std::vector<std::string>{"DTR1", "Write:FE"}));
  Device().Push(kEventDsr);  // events flow from the new device
  ASSERT_TRUE(poster.RunUntil([&] { return notes.size() == 3; }));
  // The new device's status has DSR off, so the change event reports dsr0.
  EXPECT_EQ(notes.back(), "dsr0");
}

TEST_F(ComPortReturnTest, RemovalDuringAWriteIsNoticedWithoutWaitingForAnEvent) {
  Device().hungUp = true;
  Device().Fail("Write");
  // The failing write throws to its caller, and the port notices the hang-up from that failure
  // with no kEventError pushed.
  EXPECT_THROW(port->Write("FE"), SerialError);
  ASSERT_TRUE(poster.RunUntil([&] { return !notes.empty(); }));
  EXPECT_TRUE(port->IsAway());
  EXPECT_TRUE(devices[0]->Released());
  EXPECT_EQ(notes, (std::vector<std::string>{"lost"}));
}

TEST_F(ComPortReturnTest, RemovalDuringACloseCompletesTheCloseWithoutAMessage) {
  Device().hungUp = true;
  Device().Fail("DTR");
  Device().Push(kEventError);
  // Close has to finish whichever thread reaches the hang-up first. In either case no lost message
  // may be posted.
  port->Close();  // may run before or after the port's thread took the hang-up in
  poster.RunAll();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_TRUE(devices[0]->Released());
  EXPECT_TRUE(notes.empty());
  // No watch is left running after the close.
  EXPECT_FALSE(returns->watching);
}

TEST_F(ComPortReturnTest, TwoRemovalsInARowGiveOneMessageEachWay) {
  PullOut();
  ComesBackAs("/dev/ttyUSB1");
  PullOut();
  ComesBackAs("/dev/ttyUSB0");
  EXPECT_EQ(notes, (std::vector<std::string>{"lost", "back", "lost", "back"}));
  // Each loss starts a watch and each return stops it, so two losses give two of each.
  EXPECT_EQ(returns->watchesStarted, 2);
  EXPECT_EQ(returns->watchesStopped, 2);
}

TEST_F(ComPortReturnTest, AReturnThatCannotBeOpenedYetLeavesThePortAwayForTheNextWord) {
  PullOut();
  openable = false;
  // The reopen throws here. The port stays away and still listens for the next report of the same
  // return.
  returns->MayBeBack("/dev/ttyUSB1");
  poster.RunAll();
  EXPECT_TRUE(port->IsAway());
  EXPECT_EQ(notes, (std::vector<std::string>{"lost"}));
  openable = true;
  ComesBackAs("/dev/ttyUSB1");
  EXPECT_EQ(notes, (std::vector<std::string>{"lost", "back"}));
}

TEST_F(ComPortReturnTest, AWordAfterTheOperatorClosedThePortOpensNothing) {
  PullOut();
  // The callbacks handed to the watch are copied so they can still be called after the close ended
  // the watch.
  const ReturnCallbacks stale = returns->Callbacks();
  port->Close();
  EXPECT_FALSE(returns->watching) << "the close ends the watch";
  // The port is closed, so this late report must open nothing: devices.size() stays 1.
  stale.mayBeBack("/dev/ttyUSB0");
  poster.RunAll();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(devices.size(), 1u);
}

TEST_F(ComPortReturnTest, AWatchThatCannotStartIsReportedOnceAndThePortStaysAway) {
  // failToStart makes starting the watch throw. The port reports its reason through
  // returnWatchFailed once and stays away.
  returns->failToStart = true;
  Device().hungUp = true;
  Device().Push(kEventError);
  ASSERT_TRUE(poster.RunUntil([&] { return notes.size() == 2; }));
  EXPECT_EQ(notes, (std::vector<std::string>{"lost", "watch failed: no device monitor"}));
  EXPECT_TRUE(port->IsAway());
  port->Close();
  EXPECT_FALSE(port->IsOpen());
}

TEST_F(ComPortReturnTest, AWatchThatFailsLaterIsReportedOnce) {
  PullOut();
  // The same failure is reported twice, but the handler must run only once.
  returns->WatchFails("monitor broke");
  returns->WatchFails("monitor broke");
  poster.RunAll();
  EXPECT_EQ(notes, (std::vector<std::string>{"lost", "watch failed: monitor broke"}));
}

TEST_F(ComPortReturnTest, DestroyingThePortWhileAwayStopsTheWatch) {
  PullOut();
  const ReturnCallbacks stale = returns->Callbacks();
  // Destroying the port stops the watch. The closure posted by the stale callback afterwards must
  // find no port to reopen.
  port.reset();
  EXPECT_EQ(returns->watchesStopped, 1);
  stale.mayBeBack("/dev/ttyUSB0");
  poster.RunAll();  // the closure finds the port gone
  EXPECT_EQ(devices.size(), 1u);
}

}  // namespace
