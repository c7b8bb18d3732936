// The return of a pulled USB adapter on Windows, over stand-ins for the port list and for word of
// arriving devices: the same adapter is found under whatever COM number it comes back as; another
// adapter, even of the same make, is left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_com_port_list.h"
#include "fake_comm_system.h"
#include "queue_poster.h"
#include "serial/com_port.h"
#include "serial/win32/win32_serial_device.h"
#include "serial/win32/com_return_source.h"

namespace {

// Record fields in order: friendly name, hardware id, instance id, PortName value.
const ComDeviceRecord kOnBoard{"Communications Port (COM1)", "ACPI\\PNP0501", "ACPI\\PNP0501\\1", "COM1"};
const ComDeviceRecord kFtdi{"USB Serial Port (COM3)", "USB\\VID_0403&PID_6001&REV_0600",
                            "USB\\VID_0403&PID_6001\\A10K3JQB", "COM3"};
// A CH340 has no serial number: Windows names it after the USB socket it sits in.
const ComDeviceRecord kCh340{"USB-SERIAL CH340 (COM4)", "USB\\VID_1A86&PID_7523&REV_0264",
                             "USB\\VID_1A86&PID_7523\\5&2C8E6F3A&0&2", "COM4"};

// As returns a renamed copy. The friendly name becomes "(COM7)", which still carries the number.
// The instance id is replaced only when one is given, so As(kCh340, "COM8") keeps the socket-based
// id.
ComDeviceRecord As(ComDeviceRecord device, const std::string& portName, const std::string& instanceId = {}) {
  device.portName = portName;
  device.friendlyName = "(" + portName + ")";
  if (!instanceId.empty()) device.instanceId = instanceId;
  return device;
}

class ComReturnSourceTest : public ::testing::Test {
 protected:
  // All three ports are listed at the start, so any of them can be identified.
  ComReturnSourceTest() {
    list->SetDevices({kOnBoard, kFtdi, kCh340});
    callbacks.mayBeBack = [this](const std::string& name) { back.push_back(name); };
    callbacks.watchFailed = [this](const std::string& reason) { failures.push_back(reason); };
  }

  // Identifies `portName` while present, then watches for it once it has gone.
  std::unique_ptr<DeviceReturnWatch> LoseAndWatch(const std::string& portName) {
    // Identify must run while the port is listed. The list then shrinks to the on-board port, so
    // the watch's first look finds nothing.
    const std::optional<DeviceIdentity> identity = source.Identify(portName);
    EXPECT_TRUE(identity) << portName;
    list->SetDevices({kOnBoard});
    // value_or lets the call go on after a failed expectation instead of dereferencing an empty
    // optional.
    return source.WatchForReturn(identity.value_or(DeviceIdentity{}), callbacks);
  }

  const std::shared_ptr<FakeComPortList> list = std::make_shared<FakeComPortList>();
  const std::shared_ptr<FakeComArrivals> arrivals = std::make_shared<FakeComArrivals>();
  ComReturnSource source{list, arrivals};
  ReturnCallbacks callbacks;
  std::vector<std::string> back;
  std::vector<std::string> failures;
};

// Identify matches the name ignoring case and also accepts the "\\.\" device path form, giving
// openName "COM3". A port without a serial is identified by usbPath, its instance id. The on-board
// port, an absent name and "SIM" give no identity.
TEST_F(ComReturnSourceTest, OnlyUsbAdaptersAreIdentified) {
  const std::optional<DeviceIdentity> ftdi = source.Identify("com3");
  ASSERT_TRUE(ftdi);
  EXPECT_EQ(ftdi->kind, kComDeviceKind);
  EXPECT_EQ(ftdi->vendorId, "0403");
  EXPECT_EQ(ftdi->productId, "6001");
  EXPECT_EQ(ftdi->serial, "A10K3JQB");
  EXPECT_EQ(ftdi->openName, "COM3");
  const std::optional<DeviceIdentity> ch340 = source.Identify("COM4");
  ASSERT_TRUE(ch340);
  EXPECT_EQ(ch340->serial, "");
  EXPECT_EQ(ch340->usbPath, kCh340.instanceId);
  EXPECT_EQ(source.Identify("\\\\.\\COM3").value_or(DeviceIdentity{}).serial, "A10K3JQB") << "typed as a device path";
  EXPECT_FALSE(source.Identify("COM1")) << "an on-board port does not go away";
  EXPECT_FALSE(source.Identify("COM9")) << "not there";
  EXPECT_FALSE(source.Identify("SIM"));
}

struct Arrival {
  const char* name;
  const char* lostPort;
  std::vector<ComDeviceRecord> arrived;
  std::vector<std::string> back;
};

void PrintTo(const Arrival& row, std::ostream* out) { *out << row.name; }

class ComArrivalTest : public ComReturnSourceTest, public ::testing::WithParamInterface<Arrival> {};

// Each row names the port lost, the devices present besides the on-board port when word arrives,
// and the names expected back.
TEST_P(ComArrivalTest, TheLostAdapterIsFoundUnderItsNewNameAndNoOtherIs) {
  const Arrival& a = GetParam();
  const auto watch = LoseAndWatch(a.lostPort);
  EXPECT_TRUE(back.empty()) << "nothing has come back yet";
  std::vector<ComDeviceRecord> devices{kOnBoard};
  devices.insert(devices.end(), a.arrived.begin(), a.arrived.end());
  list->SetDevices(devices);
  // Arrive is the word that devices arrived, and the source then rescans the list.
  arrivals->Arrive();
  EXPECT_EQ(back, a.back);
}

// An adapter with a serial is matched by that serial: COM7 is found, while another serial of the
// same ids is not. One without a serial is matched by its whole instance id: COM8 in the same
// socket is found, but a differing last segment is not.
INSTANTIATE_TEST_SUITE_P(
    Adapters, ComArrivalTest,
    ::testing::Values(
        Arrival{"SameSerialSameName", "COM3", {kFtdi}, {"COM3"}},
        Arrival{"SameSerialNewName", "COM3", {As(kFtdi, "COM7", "USB\\VID_0403&PID_6001\\A10K3JQB")}, {"COM7"}},
        Arrival{"SameMakeOtherSerial", "COM3", {As(kFtdi, "COM3", "USB\\VID_0403&PID_6001\\B20X9ZZZ")}, {}},
        Arrival{"OtherMake", "COM3", {As(kCh340, "COM3")}, {}},
        Arrival{"NoSerialSameSocketNewName", "COM4", {As(kCh340, "COM8")}, {"COM8"}},
        Arrival{"NoSerialOtherSocket", "COM4", {As(kCh340, "COM4", "USB\\VID_1A86&PID_7523\\5&2C8E6F3A&0&3")}, {}},
        Arrival{"AmongOthers", "COM3", {As(kCh340, "COM5"), As(kFtdi, "COM6")}, {"COM6"}}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return std::string(info.param.name); });

// WatchForReturn looks at the list at once, so an adapter already back as COM5 is reported during
// the call.
TEST_F(ComReturnSourceTest, AnAdapterBackBeforeTheWatchBeganIsFoundAtOnce) {
  const std::optional<DeviceIdentity> identity = source.Identify("COM3");
  ASSERT_TRUE(identity);
  list->SetDevices({kOnBoard, As(kFtdi, "COM5", kFtdi.instanceId)});
  const auto watch = source.WatchForReturn(*identity, callbacks);
  EXPECT_EQ(back, std::vector<std::string>{"COM5"});
}

// Destroying the watch ends its subscription. When the subscription is refused, WatchForReturn
// throws std::runtime_error.
TEST_F(ComReturnSourceTest, TheWatchEndsItsSubscriptionAndARefusedOneIsAnError) {
  {
    const auto watch = LoseAndWatch("COM3");
    EXPECT_TRUE(arrivals->Subscribed());
  }
  EXPECT_FALSE(arrivals->Subscribed());
  arrivals->refuse = true;
  // The adapter is put back so Identify succeeds before the refused watch.
  list->SetDevices({kOnBoard, kFtdi});
  EXPECT_THROW(LoseAndWatch("COM3"), std::runtime_error);
}

// The whole way over stand-ins: the port object with the Windows device and the COM return source
// loses an adapter, and takes it back when it arrives under another COM number.
TEST(Win32PortReturnTest, APulledAdapterIsOpenedAgainUnderItsNewComNumber) {
  // The whole path: the Windows device opened through the comm object, with ComReturnSource over
  // the port list and arrivals.
  const auto comm = std::make_shared<FakeCommSystem>();
  const auto list = std::make_shared<FakeComPortList>();
  const auto arrivals = std::make_shared<FakeComArrivals>();
  list->SetDevices({kOnBoard, kFtdi});
  QueuePoster poster;
  ComPort port(
      poster, [&](const std::string& name, const LineSettings& settings) { return Win32SerialDevice::Open(name, settings, comm); },
      std::make_shared<ComReturnSource>(list, arrivals));
  std::vector<std::string> told;
  SerialEventHandlers handlers;
  handlers.portLost = [&] { told.push_back("lost"); };
  handlers.portBack = [&] { told.push_back("back"); };
  port.SetEventHandlers(handlers);
  port.SetPortName(FakeCommSystem::kName);
  port.Open();
  // The identity is taken at open, while the adapter is listed.
  EXPECT_EQ(port.Identity().serial, "A10K3JQB");

  // Unplug makes the open device fail with kGenFailure, and the list drops the adapter as Windows
  // would.
  comm->Unplug(comm_error::kGenFailure);
  list->SetDevices({kOnBoard});
  ASSERT_TRUE(poster.RunUntil([&] { return port.IsAway() && arrivals->Subscribed(); }));
  EXPECT_EQ(told, std::vector<std::string>{"lost"});

  // Replug makes the adapter openable under "\\.\COM7", the name the source reports after Arrive.
  comm->Replug("\\\\.\\COM7");
  list->SetDevices({kOnBoard, As(kFtdi, "COM7", kFtdi.instanceId)});
  arrivals->Arrive();
  ASSERT_TRUE(poster.RunUntil([&] { return !port.IsAway(); }));
  EXPECT_EQ(told, (std::vector<std::string>{"lost", "back"}));
  EXPECT_TRUE(comm->IsOpen());
  // The reopen raises DTR and RTS as every open does.
  EXPECT_TRUE(comm->Dtr() && comm->Rts()) << "opened again as every open is";
  EXPECT_FALSE(arrivals->Subscribed()) << "the watch ends with the return";
  port.Write("again");
  EXPECT_EQ(comm->Sent(), "again");
  port.Close();
}

// PeriodicArrivals calls the callback every millisecond until the subscription is destroyed. The
// test waits up to 60 seconds for three calls.
TEST(PeriodicArrivalsTest, LooksAgainAndAgainUntilTheSubscriptionEnds) {
  std::mutex mutex;
  std::condition_variable called;
  int calls = 0;
  bool ended = false;
  int callsAfterTheEnd = 0;
  auto subscription = PeriodicArrivals(std::chrono::milliseconds(1)).Subscribe([&] {
    // The callback runs on another thread, so the counters are guarded by the mutex.
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    if (ended) ++callsAfterTheEnd;
    called.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(60), [&] { return calls >= 3; }));
  }
  subscription.reset();  // returns once no call runs, and none comes after
  std::lock_guard<std::mutex> lock(mutex);
  // ended is set only after reset returned, so any call counted afterwards would be one that ran
  // after the end.
  ended = true;
  EXPECT_EQ(callsAfterTheEnd, 0);
}

}  // namespace
