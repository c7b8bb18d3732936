// USB adapters recognised through udev and watched for their return, on a fake udev.
#include "serial/posix/tty_return_source.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "fake_serial_device.h"
#include "fake_udev_system.h"
#include "queue_poster.h"
#include "serial/com_port.h"

namespace {

// What a watch reported, waited for from the test thread.
class Reports {
 public:
  // The lambdas capture this, so a Reports must outlive every watch handed these callbacks; in
  // each test the watch is a local and ends before the fixture's members.
  ReturnCallbacks Callbacks() {
    ReturnCallbacks callbacks;
    callbacks.mayBeBack = [this](const std::string& name) { Add("back " + name); };
    callbacks.watchFailed = [this](const std::string& reason) { Add("failed " + reason); };
    return callbacks;
  }
  // True once at least `count` lines are in, so extra reports don't make it fail; the tests then
  // compare Lines() exactly. It returns false only after kHangGuard (60 s).
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return lines_.size() >= count; });
  }
  // Returns a copy taken under the lock, so the test can compare it while the watch's thread may
  // still be adding.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  // Runs on the watch's thread; notifying while holding the lock wakes any WaitFor to recheck the
  // count.
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class TtyReturnSourceTest : public ::testing::Test {
 protected:
  // The USB adapter must stay first in the list, because Lost() and the port test erase begin() to
  // pull it out. The UART has a uartType but no USB serial or path.
  TtyReturnSourceTest() {
    UdevTty adapter = UsbTty("ttyUSB0", "A0000000", "1-1");
    adapter.links = {"/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_A0000000-if00-port0"};
    UdevTty uart;
    uart.sysName = "ttyS1";
    uart.devNode = "/dev/ttyS1";
    uart.uartType = "4";
    udev->State()->ttys = {adapter, uart};
  }
  // Identifies the adapter, then it is pulled out.
  DeviceIdentity Lost() {
    // The identity is taken while the adapter is still listed. If it isn't found, value_or hands
    // back an empty identity, so the test still runs after the failed expectation.
    const std::optional<DeviceIdentity> identity = source.Identify("ttyUSB0");
    EXPECT_TRUE(identity.has_value());
    udev->State()->ttys.erase(udev->State()->ttys.begin());
    return identity.value_or(DeviceIdentity{});
  }
  // After `emitted` events, the watch has taken them all in (it wakes once per event).
  void Settled(int emitted) {
    // Polls 1 ms at a time, up to 6000 times (about 6 s), then requires an exact count. Reports
    // checked afterwards therefore can't still be missing a late event.
    for (int i = 0; i < 6000 && udev->Received() < emitted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(udev->Received(), emitted);
  }

  // Declared before `source` so it is built first: members are built in declaration order, and
  // `source` is given this pointer.
  std::shared_ptr<FakeUdevSystem> udev = std::make_shared<FakeUdevSystem>();
  TtyReturnSource source{udev};
  Reports reports;
};

TEST_F(TtyReturnSourceTest, IdentifiesAUsbAdapterByItsNameOrByIdLinkAndNothingElse) {
  const auto byName = source.Identify("ttyUSB0");
  const auto byLink = source.Identify("/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_A0000000-if00-port0");
  ASSERT_TRUE(byName && byLink);
  EXPECT_EQ(byName->serial, "A0000000");
  EXPECT_EQ(byName->usbPath, "1-1");
  EXPECT_EQ(byName->vendorId + ":" + byName->productId, "0403:6001");
  EXPECT_EQ(byLink->openName, "/dev/ttyUSB0");
  EXPECT_FALSE(source.Identify("COM2")) << "an on-board UART does not go away";
  EXPECT_FALSE(source.Identify("SIM"));
  EXPECT_FALSE(source.Identify("ttyUSB9"));
}

TEST_F(TtyReturnSourceTest, TheSameAdapterOnAnotherUsbPortAndNameIsReportedADifferentOneNever) {
  const DeviceIdentity lost = Lost();
  const auto watch = source.WatchForReturn(lost, reports.Callbacks());
  udev->Remove("ttyUSB0");
  udev->EmitOther();                                  // the kernel source wakes for everything
  udev->Add(UsbTty("ttyUSB0", "B0000001", "1-1"));   // another adapter in the same socket
  udev->Add(UsbTty("ttyUSB1", "A0000000", "1-2"));   // ours, in another socket
  ASSERT_TRUE(reports.WaitFor(1));
  // Four events: the removal, the unrelated one and the two adds. All must be taken in before the
  // single report is judged final.
  Settled(4);
  EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"back /dev/ttyUSB1"}));
}

TEST_F(TtyReturnSourceTest, WithoutASerialNumberOnlyTheSameUsbPortCounts) {
  udev->State()->ttys[0].usbSerial.clear();
  const DeviceIdentity lost = Lost();
  const auto watch = source.WatchForReturn(lost, reports.Callbacks());
  // Neither add has a serial, so only the USB path can match: 1-2 is ignored and 1-1 is reported.
  udev->Add(UsbTty("ttyUSB1", "", "1-2"));  // same model, other socket: could be any of them
  udev->Add(UsbTty("ttyUSB2", "", "1-1"));
  ASSERT_TRUE(reports.WaitFor(1));
  Settled(2);
  EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"back /dev/ttyUSB2"}));
}

TEST_F(TtyReturnSourceTest, AnAdapterAlreadyBackWhenTheWatchStartsIsReportedAtOnce) {
  const DeviceIdentity lost = Lost();
  udev->State()->ttys.push_back(UsbTty("ttyUSB1", "A0000000", "1-3"));
  const auto watch = source.WatchForReturn(lost, reports.Callbacks());
  // Checked without WaitFor: an adapter already present is reported during WatchForReturn itself.
  EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"back /dev/ttyUSB1"}));
}

TEST_F(TtyReturnSourceTest, AMonitorThatCannotStartThrowsAndOneThatBreaksIsReportedOnce) {
  const DeviceIdentity lost = Lost();
  udev->State()->failMonitor = true;
  // The failed start throws instead of calling watchFailed. The report list stays empty, so the
  // later WaitFor(1) sees only the broken monitor.
  EXPECT_THROW(source.WatchForReturn(lost, reports.Callbacks()), std::runtime_error);
  udev->State()->failMonitor = false;
  const auto watch = source.WatchForReturn(lost, reports.Callbacks());
  udev->BreakMonitor();
  ASSERT_TRUE(reports.WaitFor(1));
  EXPECT_EQ(reports.Lines(), (std::vector<std::string>{"failed отказал монитор устройств"}));
}

TEST_F(TtyReturnSourceTest, StoppingTheWatchEndsItsThreadWithoutAnEvent) {
  const DeviceIdentity lost = Lost();
  auto watch = source.WatchForReturn(lost, reports.Callbacks());
  // The add comes after the watch has stopped. Zero received events shows the thread took nothing
  // more in.
  watch.reset();  // returns only once the thread has ended
  udev->Add(UsbTty("ttyUSB0", "A0000000", "1-1"));
  EXPECT_TRUE(reports.Lines().empty());
  EXPECT_EQ(udev->Received(), 0);
}

// The port object with this source: a removal of a port never opened changes nothing; the open
// one's adapter comes back under another name and is opened by itself.
TEST_F(TtyReturnSourceTest, ThePortReopensTheReturningAdapterUnderItsNewName) {
  QueuePoster poster;
  std::vector<std::string> opened;
  std::vector<std::shared_ptr<FakeDeviceState>> devices;
  ComPort port(
      poster,
      [&](const std::string& name, const LineSettings&) {
        opened.push_back(name);
        devices.push_back(std::make_shared<FakeDeviceState>());
        return std::make_unique<FakeSerialDevice>(devices.back());
      },
      std::make_shared<TtyReturnSource>(udev));
  std::vector<std::string> notes;
  SerialEventHandlers handlers;
  handlers.portLost = [&] { notes.push_back("lost"); };
  handlers.portBack = [&] { notes.push_back("back"); };
  port.SetEventHandlers(handlers);
  // The by-id link is opened as typed; the return is opened under its plain device node.
  port.SetPortName("/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_A0000000-if00-port0");
  port.Open();
  EXPECT_EQ(port.Identity().serial, "A0000000");

  udev->State()->ttys.erase(udev->State()->ttys.begin());
  devices[0]->hungUp = true;
  devices[0]->Push(kEventError);
  // The device's error is posted, not handled at once. RunUntil plays the UI thread here, running
  // that work until portLost arrives.
  ASSERT_TRUE(poster.RunUntil([&] { return !notes.empty(); }));
  EXPECT_TRUE(devices[0]->Released());
  // This one sits in the lost adapter's old socket but has another serial, so it must not reopen
  // the port.
  udev->Add(UsbTty("ttyUSB7", "B", "1-1"));
  udev->Add(UsbTty("ttyUSB1", "A0000000", "1-2"));
  ASSERT_TRUE(poster.RunUntil([&] { return notes.size() == 2; }));
  EXPECT_EQ(notes, (std::vector<std::string>{"lost", "back"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_A0000000-if00-port0",
                                              "/dev/ttyUSB1"}));
  // The identity now follows the returned adapter to its new socket.
  EXPECT_EQ(port.Identity().usbPath, "1-2");
  port.Close();
}

}  // namespace
