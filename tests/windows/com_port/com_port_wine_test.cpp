// The Windows device over Wine's real comm calls, on a port that Wine links to a pseudo-terminal
// under a virtual null-modem driver's name (CNCA0, opened as \\.\CNCA0), whose other end is driven
// from Linux by com_port_wine_test.py, step for step:
//   1. the driver waits for the 256 byte values in order, then sends them back in reverse;
//   2. the driver waits for "HANGUP", then closes its end.
// Between them this program checks what needs no far end: a second open, a name Wine has not
// linked, a close while a wait is pending; the driver reads the tty's settings as Wine set them.
// Run only by the driver (it links the port).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "serial/win32/com_port_list.h"
#include "serial/win32/com_return_source.h"
#include "serial/win32/comm_system.h"
#include "serial/win32/win32_serial_device.h"

namespace {

using std::chrono::seconds;

// Generous: Wine may be slow to start on a loaded machine; only a hang runs into them.
constexpr seconds kStepLimit{60};

std::string PortName() {
  const char* name = std::getenv("BARRIER_TEST_COM");
  return name && *name ? name : "CNCA0";
}

// A port number no Wine prefix of a test links (Wine links one COM port per /dev/ttyS* it finds).
constexpr const char* kUnlinkedPort = "COM199";

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::unique_ptr<Win32SerialDevice> OpenTestPort() {
  return Win32SerialDevice::Open(PortName(), LineSettings{}, RealCommSystem());
}

// WaitForEvents, given up (by InterruptWait) when nothing comes within the limit.
unsigned WaitWithin(Win32SerialDevice& device, seconds limit) {
  auto wait = std::async(std::launch::async, [&] { return device.WaitForEvents(); });
  if (wait.wait_for(limit) == std::future_status::ready) return wait.get();
  device.InterruptWait();
  wait.get();
  ADD_FAILURE() << "no event within " << limit.count() << " s";
  return kEventNone;
}

std::string ReceiveWithin(Win32SerialDevice& device, std::size_t count, seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string got;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    const unsigned events = WaitWithin(device, limit);
    if (events & kEventError) break;
    if (events & kEventRxChar) got += device.Read(count - got.size());
    if (events == kEventNone) break;
  }
  return got;
}

std::string ThrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const SerialError& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// One sequence: the far end follows these steps in this order.
TEST(WineComPortTest, APseudoTerminalPortThroughEveryStep) {
  std::unique_ptr<Win32SerialDevice> device = OpenTestPort();
  // Wine maps the modem lines onto the tty's, which a pseudo-terminal lacks: data only.
  EXPECT_FALSE(device->WatchesLines());
  ASSERT_NE(device->Read(16), "x") << "(reads return at once)";
  EXPECT_EQ(device->TakeNotice(), DataOnlyPortNotice(PortName()));
  device->SetDtr(true);
  device->SetRts(true);

  // Held by this program: a second open is refused as busy; a name Wine has not linked is missing.
  // Wine gives a second handle to the same pseudo-terminal, and its data then stalls: there only
  // real Windows can show the refusal.
  if (!UnderWine()) {
    EXPECT_EQ(ThrownText([] { OpenTestPort(); }), serial_text::kBusyPort);
  }
  EXPECT_EQ(ThrownText([] { Win32SerialDevice::Open(kUnlinkedPort, LineSettings{}, RealCommSystem()); }),
            serial_text::kMissingPort);

  // Step 1: every byte value out, and back in reverse.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  device->Write(all);
  const std::string back = ReceiveWithin(*device, all.size(), kStepLimit);
  EXPECT_EQ(back, std::string(all.rbegin(), all.rend()));

  // A close while a wait is pending ends it at once.
  {
    auto wait = std::async(std::launch::async, [&] { return device->WaitForEvents(); });
    EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the wait ended without anything to report";
    const auto interrupted = std::chrono::steady_clock::now();
    device->InterruptWait();
    ASSERT_EQ(wait.wait_for(kStepLimit), std::future_status::ready) << "the cancelled wait did not end";
    EXPECT_EQ(wait.get(), kEventNone);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, seconds(5));
  }
  // The port list over Wine's SetupAPI and registry (what it holds is Wine's affair: shown only).
  std::string listed;
  for (const ComPortEntry& port : ListComPorts(*RealComPortListSystem())) listed += port.name + " ";
  std::printf("COM ports listed: %s\n", listed.c_str());
  // Word of arriving devices: registered, or refused with a reason; either way nothing breaks.
  try {
    const auto subscription = RealComArrivals()->Subscribe([] {});
    std::printf("device arrivals: subscribed\n");
  } catch (const std::runtime_error& e) {
    std::printf("device arrivals: %s\n", e.what());
  }

  device.reset();  // released: it opens again at once
  device = OpenTestPort();

  // Step 2: the far end closes. The port must not spin on it; what Wine reports is checked below.
  device->Write("HANGUP");
  const auto deadline = std::chrono::steady_clock::now() + kStepLimit;
  bool failed = false;
  int emptyReads = 0;
  while (!failed && std::chrono::steady_clock::now() < deadline) {
    const unsigned events = WaitWithin(*device, kStepLimit);
    if (events == kEventNone) break;
    if (events & kEventError) {
      failed = true;
      break;
    }
    try {
      if (device->Read(256).empty()) ++emptyReads;
    } catch (const SerialError& e) {
      failed = true;
      RecordProperty("read_failure", DescribeCause(e.Cause()));
    }
    if (emptyReads > 1000) break;  // woken again and again with nothing to read
  }
  EXPECT_TRUE(failed) << "the far end's close went unnoticed (" << emptyReads << " empty reads)";
  EXPECT_TRUE(device->IsHungUp());
}

}  // namespace
