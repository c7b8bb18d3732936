// The port object's logic over a fake device and a queue standing in for the UI thread.
#include "serial/com_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fake_serial_device.h"
#include "queue_poster.h"

namespace {

using Handled = std::vector<std::string>;

// The fixture's open function records the name and settings it was given and throws openFailure
// when that is set. Otherwise each open replaces `device` with a new state, so `device` always
// refers to the latest open.
class ComPortTest : public ::testing::Test {
 protected:
  ComPortTest() {
    port = std::make_unique<ComPort>(poster, [this](const std::string& name, const LineSettings& settings) {
      openedNames.push_back(name);
      openedSettings = settings;
      if (openFailure) throw SerialError(openFailure);
      device = std::make_shared<FakeDeviceState>();
      return std::make_unique<FakeSerialDevice>(device);
    });
    // Every handler records a short name in `handled`, which lets a test compare the order and
    // states of a whole batch.
    port->SetEventHandlers(RecordingHandlers());
  }

  SerialEventHandlers RecordingHandlers() {
    SerialEventHandlers handlers;
    handlers.ring = [this] { Note("ring"); };
    handlers.ctsChanged = [this](bool on) { Note(on ? "cts1" : "cts0"); };
    handlers.dsrChanged = [this](bool on) { Note(on ? "dsr1" : "dsr0"); };
    handlers.dcdChanged = [this](bool on) { Note(on ? "dcd1" : "dcd0"); };
    handlers.receiveBufferNearlyFull = [this] { Note("rx80"); };
    return handlers;
  }

  // The name is recorded before the throw, so a failing handler still shows in `handled`.
  // onHandled lets a test act from inside a handler, for example push events or close the port.
  void Note(const std::string& what) {
    handled.push_back(what);
    if (what == throwingHandler) throw SerialError("handler failed");
    if (onHandled) onHandled(what);
  }

  void OpenPort() {
    port->SetPortName("COM7");
    port->Open();
    ASSERT_TRUE(port->IsOpen());
  }

  // Pushes events, waits until the port's thread handed the batch over, runs it.
  std::vector<std::string> Deliver(unsigned events, const std::string& bytes = {}) {
    // Clearing first returns only this batch. WaitForPost blocks until the port's thread posts,
    // and RunOne runs exactly that closure on this thread.
    handled.clear();
    device->Push(events, bytes);
    EXPECT_TRUE(poster.WaitForPost());
    EXPECT_TRUE(poster.RunOne());
    return handled;
  }

  QueuePoster poster;
  std::unique_ptr<ComPort> port;
  std::shared_ptr<FakeDeviceState> device;
  std::vector<std::string> openedNames;
  LineSettings openedSettings;
  const char* openFailure = nullptr;
  std::vector<std::string> handled;
  std::string throwingHandler;
  std::function<void(const std::string&)> onHandled;
};

TEST_F(ComPortTest, StoresNameAndSettingsWhileClosedAndOpensWithThem) {
  LineSettings settings;
  settings.baudRate = 4800;
  settings.parity = Parity::Even;
  // Settings and name given while closed are stored and passed to the open function: 4800 baud,
  // even parity, "COM12".
  port->SetLineSettings(settings);
  port->SetPortName("COM12");
  EXPECT_EQ(port->PortName(), "COM12");
  EXPECT_FALSE(port->IsOpen());
  port->Open();
  EXPECT_EQ(openedNames, std::vector<std::string>{"COM12"});
  EXPECT_EQ(openedSettings.baudRate, 4800);
  EXPECT_EQ(openedSettings.parity, Parity::Even);
  try {
    // Renaming an open port throws kPortWhileOpen, and the old name remains.
    port->SetPortName("COM2");
    FAIL() << "renamed while open";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kPortWhileOpen);
  }
  EXPECT_EQ(port->PortName(), "COM12");
}

TEST_F(ComPortTest, FailedOpenLeavesThePortClosed) {
  // The open function throws this text, Open passes it on unchanged, and the port stays closed.
  openFailure = serial_text::kBusyPort;
  try {
    port->Open();
    FAIL() << "opened";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kBusyPort);
  }
  EXPECT_FALSE(port->IsOpen());
}

// Each request on a closed port fails with the text of the system call it would have made: DTR and
// RTS use kEscapeCommFunction, Write kWrite, ReadText kRead.
TEST_F(ComPortTest, RequestsWhileClosedFailWithTheLayersTexts) {
  const struct {
    const char* name;
    std::function<void()> request;
    const char* text;
  } cases[] = {
      {"SetDtr", [&] { port->SetDtr(true); }, serial_text::kEscapeCommFunction},
      {"SetRts", [&] { port->SetRts(false); }, serial_text::kEscapeCommFunction},
      {"Write", [&] { port->Write("x"); }, serial_text::kWrite},
      {"ReadText", [&] { port->ReadText(10); }, serial_text::kRead},
  };
  for (const auto& c : cases) {
    try {
      c.request();
      ADD_FAILURE() << c.name << " succeeded while closed";
    } catch (const SerialError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
  }
  // Closing a port that is already closed does nothing and throws nothing.
  port->Close();  // nothing when closed
  EXPECT_FALSE(port->IsOpen());
}

// The event bits are passed in scrambled order, but the handlers run ring, cts, dsr, dcd, then
// rx80. States come from a status read: with CTS on, DSR off and DCD on this gives cts1, dsr0,
// dcd1. kReceive80PercentMark received bytes add rx80.
TEST_F(ComPortTest, HandlersRunInTheFixedOrderWithTheCurrentStates) {
  OpenPort();
  device->SetStatus({/*cts*/ true, /*dsr*/ false, /*ring*/ false, /*dcd*/ true});
  EXPECT_EQ(Deliver(kEventDcd | kEventDsr | kEventRing | kEventCts, std::string(kReceive80PercentMark, 'x')),
            (Handled{"ring", "cts1", "dsr0", "dcd1", "rx80"}));
  // A change event passes the state at that moment, which may repeat the last one.
  EXPECT_EQ(Deliver(kEventCts), Handled{"cts1"});
}

// Setting the status without an event posts nothing. WaitUntilIdle makes sure the port's thread
// has looked before the check.
TEST_F(ComPortTest, NothingIsReportedForTheStatesAtOpen) {
  OpenPort();
  device->SetStatus({true, true, false, true});
  ASSERT_TRUE(device->WaitUntilIdle());
  EXPECT_EQ(poster.Pending(), 0u);
  EXPECT_TRUE(handled.empty());
}

// The handler for dsr1 throws, so dcd1 in the same batch is skipped, but the next batch runs
// normally.
TEST_F(ComPortTest, AFailingHandlerEndsItsBatchButLaterBatchesStillCome) {
  OpenPort();
  throwingHandler = "dsr1";
  device->SetStatus({true, true, false, true});
  EXPECT_EQ(Deliver(kEventRing | kEventCts | kEventDsr | kEventDcd), (Handled{"ring", "cts1", "dsr1"}));
  EXPECT_EQ(Deliver(kEventDcd), Handled{"dcd1"});
}

// Ring needs no status read, so it runs. The DSR change needs a read, which fails and ends the
// batch. After Heal the default status gives dsr0.
TEST_F(ComPortTest, AFailedStatusReadEndsTheBatchAtItsFirstChange) {
  OpenPort();
  device->Fail("Status");
  EXPECT_EQ(Deliver(kEventRing | kEventDsr), Handled{"ring"});
  device->Heal();
  EXPECT_EQ(Deliver(kEventDsr), Handled{"dsr0"});
}

// Events pushed while a batch runs are merged into one later batch. That batch keeps the fixed
// order, cts before dsr, although DSR was pushed first.
TEST_F(ComPortTest, EventsDuringABatchArriveTogetherInTheNextBatch) {
  OpenPort();
  device->SetStatus({true, true, false, false});
  onHandled = [&](const std::string& what) {
    if (what != "ring") return;
    device->Push(kEventDsr);  // the port's thread is waiting for this batch to end
    device->Push(kEventCts);
  };
  EXPECT_EQ(Deliver(kEventRing), Handled{"ring"});
  onHandled = nullptr;
  handled.clear();
  // The merged batch is posted only after the first batch has finished.
  ASSERT_TRUE(poster.WaitForPost());
  EXPECT_TRUE(poster.RunOne());
  EXPECT_EQ(handled, (Handled{"cts1", "dsr1"}));
}

// rx80 fires when the buffer reaches kReceive80PercentMark: mark minus 1 bytes stay quiet, one
// more byte fires. It does not fire again while the buffer stays above the mark. Once the buffer
// holds kReceiveBufferSize bytes, further bytes are dropped.
TEST_F(ComPortTest, TheEightyPercentEventFiresOncePerCrossingAndTheBufferHoldsAtMost2048Bytes) {
  OpenPort();
  const auto receiveQuietly = [&](std::size_t count, char c) {
    device->Receive(std::string(count, c));
    ASSERT_TRUE(device->WaitUntilIdle());
    EXPECT_EQ(poster.Pending(), 0u) << "no event expected after " << count << " bytes";
  };
  receiveQuietly(kReceive80PercentMark - 1, 'a');
  device->Receive("b");
  ASSERT_TRUE(poster.WaitForPost());
  poster.RunAll();
  EXPECT_EQ(handled, Handled{"rx80"});
  receiveQuietly(100, 'c');  // still above the mark: no second event

  // Beyond 2048 bytes nothing more is kept.
  receiveQuietly(kReceiveBufferSize, 'd');
  // The large count takes everything held, and that read empties the buffer for the next crossing.
  const std::string all = port->ReadText(100000);
  ASSERT_EQ(all.size(), kReceiveBufferSize);
  // The oldest bytes survive the overflow, and the last kept byte is a 'd', so the buffer filled
  // before dropping.
  EXPECT_EQ(all.substr(0, kReceive80PercentMark), std::string(kReceive80PercentMark - 1, 'a') + "b");
  EXPECT_EQ(all.back(), 'd');

  // Emptied by the read: the next crossing fires again, and ReadText takes from the front.
  handled.clear();
  device->Receive(std::string(kReceive80PercentMark, 'e'));
  ASSERT_TRUE(poster.WaitForPost());
  poster.RunAll();
  EXPECT_EQ(handled, Handled{"rx80"});
  // ReadText takes from the front: 3 bytes, then the remaining mark minus 3, then an empty string
  // when nothing is left.
  EXPECT_EQ(port->ReadText(3), "eee");
  EXPECT_EQ(port->ReadText(100000).size(), kReceive80PercentMark - 3);
  EXPECT_EQ(port->ReadText(10), "");
}

// Close first drops DTR, then RTS, then purges, and releases the device last. The earlier DTR1 and
// Write stay in the log ahead of them.
TEST_F(ComPortTest, CloseDropsTheLinesPurgesAndReleasesInThisOrder) {
  OpenPort();
  port->SetDtr(true);
  port->Write("ab");
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(device->Calls(), (std::vector<std::string>{"DTR1", "Write:ab", "DTR0", "RTS0", "Purge"}));
  EXPECT_TRUE(device->Released());
  port->Open();  // and it opens again
  EXPECT_TRUE(port->IsOpen());
}

// A failing close step throws its text and stops there. Earlier steps have run, later ones have
// not, and the device is kept and still delivers events. After Heal the same port closes.
TEST_F(ComPortTest, AFailingCloseStepRaisesItsTextAndLeavesThePortOpenAndWatching) {
  const struct {
    const char* failing;
    const char* text;
    std::vector<std::string> callsBeforeFailure;
  } cases[] = {
      {"DTR", serial_text::kEscapeCommFunction, {}},
      {"RTS", serial_text::kEscapeCommFunction, {"DTR0"}},
      {"Purge", serial_text::kPurgeComm, {"DTR0", "RTS0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    // Each iteration opens anew, since the previous case ended closed, giving a fresh device state
    // and call log.
    OpenPort();
    device->Fail(c.failing);
    try {
      port->Close();
      ADD_FAILURE() << "closed";
    } catch (const SerialError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_TRUE(port->IsOpen());
    EXPECT_FALSE(device->Released());
    EXPECT_EQ(device->Calls(), c.callsBeforeFailure);
    EXPECT_EQ(Deliver(kEventDsr), Handled{"dsr0"}) << "still watching";
    device->Heal();
    port->Close();
    EXPECT_FALSE(port->IsOpen());
    EXPECT_TRUE(device->Released());
  }
}

// The port's thread is blocked on a posted batch, so Close runs that batch itself on this thread
// before finishing. The posted closure runs later and does nothing.
TEST_F(ComPortTest, CloseRunsTheBatchItsThreadWaitsForAndLaterClosuresDoNothing) {
  OpenPort();
  device->SetStatus({false, true, false, false});
  device->Push(kEventDsr);
  ASSERT_TRUE(poster.WaitForPost());  // the port's thread now waits for the UI thread
  port->Close();                      // ... which is busy closing: the close runs the batch
  EXPECT_EQ(handled, Handled{"dsr1"});
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(poster.RunAll(), 1u);  // the posted closure comes late
  EXPECT_EQ(handled, Handled{"dsr1"}) << "and does nothing";
}

TEST_F(ComPortTest, CloseHandlesTheChangeCausedByItsOwnRtsDrop) {
  OpenPort();
  // eventsOnRtsOff makes dropping RTS raise a DSR event during close. Close delivers it, dsr0,
  // before it returns.
  device->eventsOnRtsOff = kEventDsr;  // the barrier's beam sensor loses power
  device->SetStatus({false, false, false, false});
  ASSERT_TRUE(device->WaitUntilIdle());  // the port's thread watches
  port->Close();
  EXPECT_EQ(handled, Handled{"dsr0"});
  EXPECT_FALSE(port->IsOpen());
}

TEST_F(ComPortTest, ACloseCalledFromAHandlerDoesNotDeadlock) {
  OpenPort();
  // Close is called inside the handler while the port's thread waits for that very batch, and it
  // must still release the device and return.
  onHandled = [&](const std::string&) { port->Close(); };
  EXPECT_EQ(Deliver(kEventRing), Handled{"ring"});
  EXPECT_FALSE(port->IsOpen());
  EXPECT_TRUE(device->Released());
}

// Destroying the port releases the device. The batch already posted then runs no handler.
TEST_F(ComPortTest, DestroyingAnOpenPortWithABatchWaitingRunsNoMoreHandlers) {
  OpenPort();
  device->Push(kEventCts);
  ASSERT_TRUE(poster.WaitForPost());
  const auto state = device;
  port.reset();
  EXPECT_TRUE(state->Released());
  poster.RunAll();
  EXPECT_TRUE(handled.empty());
}

// With no return source, a hang-up releases the device and marks the port away while it stays
// open. Requests throw DeviceGoneError. Close clears both flags, and a new Open calls the open
// function again, so two names are recorded.
TEST_F(ComPortTest, WithoutAReturnSourceALostDeviceIsReleasedAndACloseCompletes) {
  OpenPort();
  device->hungUp = true;
  device->Fail("DTR");
  device->Fail("Write");
  device->Push(kEventError);  // the device reports the hang-up
  ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway(); }));
  EXPECT_TRUE(device->Released()) << "released at once, so the kernel can give the name back";
  EXPECT_TRUE(port->IsOpen()) << "the operator did not close it";
  EXPECT_THROW(port->SetDtr(true), DeviceGoneError);
  EXPECT_THROW(port->Write("x"), DeviceGoneError);
  EXPECT_THROW(port->ReadInputLines(), DeviceGoneError);
  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(port->IsAway());
  port->Open();
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(openedNames.size(), 2u);
}

// A request that finds the device gone before the port's thread has noticed: the loss, not the
// request, failed, and the caller is told so (the port's thread is woken to see it).
TEST_F(ComPortTest, ARequestThatFindsTheDeviceGoneSaysSoWithItsText) {
  // With hungUp set, each failing call is taken as a loss. It throws DeviceGoneError carrying that
  // call's text, and ReadInputLines fails on the status read with kGetCommModemStatus.
  OpenPort();
  device->hungUp = true;
  device->Fail("DTR");
  device->Fail("RTS");
  device->Fail("Write");
  device->Fail("Status");
  for (const auto& [name, request, text] :
       std::vector<std::tuple<const char*, std::function<void()>, const char*>>{
           {"SetDtr", [&] { port->SetDtr(true); }, serial_text::kEscapeCommFunction},
           {"SetRts", [&] { port->SetRts(true); }, serial_text::kEscapeCommFunction},
           {"Write", [&] { port->Write("x"); }, serial_text::kWrite},
           {"ReadInputLines", [&] { port->ReadInputLines(); }, serial_text::kGetCommModemStatus}}) {
    try {
      request();
      ADD_FAILURE() << name << " succeeded on a gone device";
    } catch (const DeviceGoneError& e) {
      EXPECT_STREQ(e.what(), text) << name;
    } catch (const SerialError& e) {
      ADD_FAILURE() << name << " threw a plain SerialError: " << e.what();
    }
  }
  ASSERT_TRUE(poster.RunUntil([&] { return port->IsAway(); })) << "the port's thread saw the loss";
}

// A device that refuses while present is no loss: its failure stays a plain SerialError.
TEST_F(ComPortTest, ARefusalOfAPresentDeviceIsNoLoss) {
  // hungUp stays false, so the failure is an ordinary SerialError and the port is not marked away.
  OpenPort();
  device->Fail("DTR");
  try {
    port->SetDtr(true);
    ADD_FAILURE() << "SetDtr succeeded";
  } catch (const DeviceGoneError&) {
    ADD_FAILURE() << "a present device reported gone";
  } catch (const SerialError& e) {
    EXPECT_STREQ(e.what(), serial_text::kEscapeCommFunction);
  }
  EXPECT_FALSE(port->IsAway());
}

}  // namespace
