// The network serial port against a scripted server on 127.0.0.1: the requests it sends, data
// both ways, line events, and every way a server can fail it.
#include "serial/network/rfc2217_device.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../queue_poster.h"
#include "scripted_rfc2217_server.h"
#include "serial/com_port.h"
#include "serial/network/network_return_source.h"
#include "serial/network/telnet_codes.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Server = ScriptedRfc2217Server;
using Clock = std::chrono::steady_clock;

// Limits shared by every open in this file. The connect and negotiation limits bound how long a
// failing open can take, which is why the hang guards below accept anything under ten seconds. The
// short close limit keeps each teardown quick.
NetworkDeviceOptions ShortLimits() {
  NetworkDeviceOptions options;
  options.connectLimit = 2s;
  options.negotiationLimit = 2s;  // a server thread on a loaded machine can take a while to answer
  options.closeLimit = 200ms;
  return options;
}

// Opens with default LineSettings, so the exact setting requests counted in the first test are the
// ones those defaults produce.
std::unique_ptr<Rfc2217Device> OpenOn(Server& server) {
  return Rfc2217Device::Open(server.PortName(), LineSettings{}, ShortLimits());
}

// Returns the SerialError text, or an empty string if the open succeeded; a device that does open
// is dropped at once. Other exception types are not caught. The elapsed time is written even when
// the open succeeds.
std::string OpenFailure(const std::string& portName, std::chrono::milliseconds* took = nullptr) {
  const auto start = Clock::now();
  std::string text;
  try {
    Rfc2217Device::Open(portName, LineSettings{}, ShortLimits());
  } catch (const SerialError& error) {
    text = error.what();
  }
  if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return text;
}

// Builds a one-byte string for single-byte sub-negotiation values and comparisons.
std::string Byte(int value) { return std::string(1, char(value)); }

// The setting requests are counted directly because the open has already waited for their answers.
// DTR and RTS on are waited for instead, since the open does not hold for control answers.
TEST(Rfc2217Device, OpeningSetsTheLineUpAsALocalOpenDoes) {
  Server server({});
  auto device = OpenOn(server);
  EXPECT_TRUE(device->ControlsLines());
  EXPECT_TRUE(device->TakeNotice().empty());
  EXPECT_EQ(server.CountRequests(com_port::kSetBaudRate, "\x00\x00\x25\x80"s), 1);
  EXPECT_EQ(server.CountRequests(com_port::kSetDataSize, Byte(8)), 1);
  EXPECT_EQ(server.CountRequests(com_port::kSetParity, Byte(com_port::kParityNone)), 1);
  EXPECT_EQ(server.CountRequests(com_port::kSetStopSize, Byte(com_port::kStopSizeOne)), 1);
  EXPECT_EQ(server.CountRequests(com_port::kSetControl, Byte(com_port::kControlNoFlowControl)), 1);
  EXPECT_EQ(server.CountRequests(com_port::kSetModemStateMask, Byte(0xFF)), 1);
  EXPECT_TRUE(server.WaitForRequest(com_port::kSetControl, Byte(com_port::kControlDtrOn)));
  EXPECT_TRUE(server.WaitForRequest(com_port::kSetControl, Byte(com_port::kControlRtsOn)));
}

// Each step pairs a setter with the control value the server must then receive.
TEST(Rfc2217Device, DtrAndRtsRequests) {
  Server server({});
  auto device = OpenOn(server);
  struct Step {
    void (Rfc2217Device::*set)(bool);
    bool on;
    int value;
  };
  const Step steps[] = {{&Rfc2217Device::SetDtr, false, com_port::kControlDtrOff},
                        {&Rfc2217Device::SetRts, false, com_port::kControlRtsOff},
                        {&Rfc2217Device::SetDtr, true, com_port::kControlDtrOn},
                        {&Rfc2217Device::SetRts, true, com_port::kControlRtsOn}};
  for (const Step& step : steps) {
    // The open already sent DTR on and RTS on, so a plain WaitForRequest could be met by those.
    // The count taken beforehand lets the loop below wait, up to 30 s, until a new request of the
    // same value arrives.
    const int before = server.CountRequests(com_port::kSetControl, Byte(step.value));
    ((*device).*step.set)(step.on);
    ASSERT_TRUE(server.WaitForRequest(com_port::kSetControl, Byte(step.value)));
    for (auto deadline = Clock::now() + 30s; server.CountRequests(com_port::kSetControl, Byte(step.value)) == before;)
      ASSERT_LT(Clock::now(), deadline);
  }
}

TEST(Rfc2217Device, DataBothWaysWithFFAndSplitSequences) {
  Server server({});
  auto device = OpenOn(server);
  // The 0xFF bytes must be doubled on the wire and undoubled by the server. WaitForData compares
  // the unescaped bytes.
  const std::string payload = "\xFE\xFF\x00\xFF\xFFz"s;
  device->Write(payload);
  ASSERT_TRUE(server.WaitForData(payload));

  // A doubled 0xFF and a modem state cut across segments.
  const std::string fromServer = "x\xFF\xFFy"s + Server::SubNegotiation(107, Byte(com_port::kModemCts));
  // Sends one byte per call, so the doubled 0xFF and the sub-negotiation are each split across
  // reads.
  for (std::size_t i = 0; i < fromServer.size(); ++i) {
    server.Send(fromServer.substr(i, 1));
    std::this_thread::sleep_for(1ms);  // separate segments, not a timing condition
  }
  std::string received;
  unsigned events = kEventNone;
  // Collects data until three bytes have arrived and a CTS event has been seen. The doubled 0xFF
  // yields one byte, so the expected result is "x", 0xFF, "y".
  while (received.size() < 3 || !(events & kEventCts)) {
    const unsigned got = device->WaitForEvents();
    events |= got;
    if (got & kEventRxChar) received += device->Read(2048);
  }
  EXPECT_EQ(received, "x\xFFy");
  EXPECT_TRUE(device->GetModemStatus().cts);
}

TEST(Rfc2217Device, ModemStatesBecomeLineEvents) {
  Server server({});
  auto device = OpenOn(server);
  using namespace com_port;
  struct Step {
    std::uint8_t state;
    unsigned events;
  };
  // Only delta bits and the RI trailing edge raise events; RI alone, in the fourth step, raises
  // none. The last step reports three deltas while clearing every line, so the final status
  // checked below is all false.
  const Step steps[] = {{kModemDsr | kModemDeltaDsr, kEventDsr},
                        {kModemDsr | kModemCts | kModemDeltaCts, kEventCts},
                        {kModemDsr | kModemCts | kModemDcd | kModemDeltaDcd, kEventDcd},
                        {kModemDsr | kModemCts | kModemDcd | kModemRi, kEventNone},
                        {kModemDsr | kModemCts | kModemDcd | kModemRiTrailingEdge, kEventRing},
                        {kModemDeltaDsr | kModemDeltaCts | kModemDeltaDcd, kEventDsr | kEventCts | kEventDcd}};
  for (const Step& step : steps) {
    server.SendModemState(step.state);
    if (step.events == kEventNone) continue;  // nothing to wait for; the next step shows none came
    EXPECT_EQ(device->WaitForEvents(), step.events) << int(step.state);
  }
  const ModemStatus status = device->GetModemStatus();
  EXPECT_FALSE(status.dsr || status.cts || status.dcd || status.ring);
}

TEST(Rfc2217Device, ModemStateWithoutAnyMaskAcknowledged) {
  // A server that answers none of the settings and sends its modem state before we ask: the
  // open waits no longer than its limit, the early state is the baseline, later ones are events.
  Server::Behaviour behaviour;
  behaviour.acknowledgeSettings = false;
  // Answers the baud-rate request with a DSR state instead of an acknowledgement. That early state
  // becomes the baseline, so DSR reads as on with no event.
  behaviour.onRequest = [](Server& server, const TelnetCommand& command) {
    if (std::uint8_t(command.payload[0]) == com_port::kSetBaudRate) server.SendModemState(com_port::kModemDsr);
  };
  Server server(behaviour);
  server.SendModemState(com_port::kModemCts);  // nobody connected yet: goes nowhere
  auto device = OpenOn(server);
  EXPECT_TRUE(device->GetModemStatus().dsr);
  // Clearing all lines is a change from the DSR baseline, so exactly a DSR event is expected.
  server.SendModemState(0);
  EXPECT_EQ(device->WaitForEvents(), unsigned(kEventDsr));
}

TEST(Rfc2217Device, ControlRequestsNeverAcknowledgedDoNotHoldTheCaller) {
  Server::Behaviour behaviour;
  behaviour.acknowledgeControl = false;
  Server server(behaviour);
  auto device = OpenOn(server);
  const auto start = Clock::now();
  // Forty control requests in all. On the last pass, i = 19 is odd, so both DTR and RTS are set
  // off; seeing RTS off shows the requests still reached the server.
  for (int i = 0; i < 20; ++i) {
    device->SetDtr(i % 2 == 0);
    device->SetRts(i % 2 == 0);
  }
  EXPECT_LT(Clock::now() - start, 10s);  // 40 requests; a wait for answers would take 40 limits
  EXPECT_TRUE(server.WaitForRequest(com_port::kSetControl, Byte(com_port::kControlRtsOff)));
}

TEST(Rfc2217Device, ServerThatRefusesComPortIsADataPortAndSaysSoOnce) {
  Server::Behaviour behaviour;
  behaviour.comPort = Server::ComPortAnswer::kRefuse;
  Server server(behaviour);
  // After the COM-PORT refusal, the notice is handed out once and TakeNotice then returns empty.
  // Line changes and Purge are accepted without sending any requests, while data still flows.
  auto device = OpenOn(server);
  EXPECT_FALSE(device->ControlsLines());
  EXPECT_EQ(device->TakeNotice(), PlainDataPortNotice(server.PortName()));
  EXPECT_TRUE(device->TakeNotice().empty());
  device->SetDtr(true);
  device->SetRts(false);
  device->Purge();
  device->Write("ping");
  ASSERT_TRUE(server.WaitForData("ping"));
  EXPECT_EQ(server.CountRequests(com_port::kSetControl), 0);
  EXPECT_EQ(server.CountRequests(com_port::kSetBaudRate), 0);
}

TEST(Rfc2217Device, ServersThatFailTheOpenAreMissingPorts) {
  Server::Behaviour silent;
  silent.comPort = Server::ComPortAnswer::kSilent;
  Server::Behaviour closesMidSubnegotiation;
  closesMidSubnegotiation.acknowledgeSettings = false;
  closesMidSubnegotiation.onRequest = [](Server& server, const TelnetCommand& command) {
    if (std::uint8_t(command.payload[0]) != com_port::kSetBaudRate) return;
    server.Send("\xFF\xFA\x2C\x65\x00\x00"s);  // IAC SB COM-PORT SET-BAUDRATE 0 0 ...
    server.HangUp();
  };
  Server::Behaviour wrongSettings;
  wrongSettings.acknowledgeSettings = false;
  wrongSettings.onRequest = [](Server& server, const TelnetCommand& command) {
    if (std::uint8_t(command.payload[0]) == com_port::kSetBaudRate)
      server.Send(Server::SubNegotiation(101, "\x00\x01\xC2\x00"s));  // 115200
  };
  struct Case {
    const char* what;
    Server::Behaviour behaviour;
    const char* text;
  };
  // The first two failures report a missing port; a server that confirms a different speed reports
  // a failed state set. In every case the device must also drop the connection.
  const Case cases[] = {{"never answers the negotiation", silent, serial_text::kMissingPort},
                        {"closes in the middle of a sub-negotiation", closesMidSubnegotiation,
                         serial_text::kMissingPort},
                        {"sets another speed", wrongSettings, serial_text::kSetCommState}};
  for (const Case& c : cases) {
    Server server(c.behaviour);
    std::chrono::milliseconds took{};
    EXPECT_EQ(OpenFailure(server.PortName(), &took), c.text) << c.what;
    EXPECT_LT(took, 10s) << c.what;  // a hang guard: the limit here is two seconds
    EXPECT_TRUE(server.WaitForClientGone()) << c.what;
  }
}

TEST(Rfc2217Device, HostsThatCannotBeReached) {
  // A port nobody listens on: bound, then released.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  // Covers a refused port, a host under the reserved .invalid domain, port 0 on IPv6 loopback, and
  // a name with no port. All four are reported as a missing port.
  for (const std::string& name : {refused, "rfc2217://no-such-lane.invalid:2217"s, "rfc2217://[::1]:0"s,
                                 "rfc2217://127.0.0.1"s}) {
    std::chrono::milliseconds took{};
    EXPECT_EQ(OpenFailure(name, &took), serial_text::kMissingPort) << name;
    EXPECT_LT(took, 10s) << name;  // a hang guard: the limit here is two seconds
  }
  // Beside the operator's text, what the system said.
  try {
    // A second open of the refused port, this time to check that the error also carries the system
    // errno.
    Rfc2217Device::Open(refused, LineSettings{}, ShortLimits());
    ADD_FAILURE() << "opened";
  } catch (const SerialError& error) {
    EXPECT_EQ(error.Cause(), ErrnoCause(ECONNREFUSED));
  }
}

// After the server hangs up, WaitForEvents reports the error bit. From then on, every line, data
// and status call throws.
TEST(Rfc2217Device, DroppedConnectionIsAHangUp) {
  Server server({});
  auto device = OpenOn(server);
  server.HangUp();
  EXPECT_EQ(device->WaitForEvents() & kEventError, unsigned(kEventError));
  EXPECT_TRUE(device->IsHungUp());
  EXPECT_THROW(device->SetDtr(false), SerialError);
  EXPECT_THROW(device->Write("x"), SerialError);
  EXPECT_THROW(device->Purge(), SerialError);
  EXPECT_THROW(device->GetModemStatus(), SerialError);
}

// The whole port object over the network device, with a queue for the UI thread.
class NetworkComPortTest : public ::testing::Test {
 protected:
  // The factory opens the network device with the short limits. The handlers record DSR changes
  // and rings as strings, which the tests compare in order.
  NetworkComPortTest() : port(poster, [](const std::string& name, const LineSettings& settings) {
    return std::unique_ptr<SerialDevice>(Rfc2217Device::Open(name, settings, ShortLimits()));
  }) {
    SerialEventHandlers handlers;
    handlers.dsrChanged = [this](bool on) { handled.push_back(on ? "dsr1" : "dsr0"); };
    handlers.ring = [this] { handled.push_back("ring"); };
    port.SetEventHandlers(handlers);
  }
  // Must be declared before port, because port's constructor takes it and members are built in
  // declaration order.
  QueuePoster poster;
  ComPort port;
  std::vector<std::string> handled;
};

TEST_F(NetworkComPortTest, LineEventsReachTheHandlersAndCloseDropsTheLines) {
  Server server({});
  port.SetPortName(server.PortName());
  port.Open();
  ASSERT_TRUE(port.IsOpen());
  server.SendModemState(com_port::kModemDsr);
  // Handlers run through the poster's queue, so RunUntil has to pump it before anything appears in
  // handled.
  ASSERT_TRUE(poster.RunUntil([&] { return !handled.empty(); }));
  EXPECT_EQ(handled, std::vector<std::string>{"dsr1"});

  port.Close();
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(server.WaitForClientGone());
  // After the open's own requests: DTR off, RTS off, purge, in that order.
  std::vector<std::string> last;
  // Keeps only sub-negotiation payloads, so other telnet traffic does not shift the last three
  // positions.
  for (const TelnetCommand& command : server.Commands())
    if (command.verb == telnet::kSb) last.push_back(command.payload);
  ASSERT_GE(last.size(), 3u);
  EXPECT_EQ(last[last.size() - 3], "\x05\x09");
  EXPECT_EQ(last[last.size() - 2], "\x05\x0C");
  EXPECT_EQ(last[last.size() - 1], "\x0C\x03");
}

TEST_F(NetworkComPortTest, DroppedConnectionMakesThePortAwayAndTheCloseCompletes) {
  Server server({});
  port.SetPortName(server.PortName());
  port.Open();
  server.HangUp();
  // No return source here: the port releases the connection and stays away.
  ASSERT_TRUE(poster.RunUntil([&] { return port.IsAway(); }));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_THROW(port.SetDtr(true), SerialError);
  EXPECT_THROW(port.Write("x"), SerialError);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

// Each wait doubles from 1000 ms and is clamped at 30000. After 16000, doubling gives 32000, which
// the cap cuts to 30000.
TEST(ReconnectBackoff, GrowsToItsCapAndStaysThere) {
  ReconnectBackoff backoff;
  std::vector<long> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(long(backoff.Next().count()));
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

TEST(NetworkReturnSource, IdentifiesNetworkPortsOnly) {
  NetworkReturnSource source;
  // The address drops the IPv6 brackets and keeps the port, so "[::1]:7000" becomes "::1:7000". A
  // device path and a network name without a port are not identified.
  const auto identity = source.Identify("rfc2217://[::1]:7000");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->kind, kNetworkDeviceKind);
  EXPECT_EQ(identity->openName, "rfc2217://[::1]:7000");
  EXPECT_EQ(identity->address, "::1:7000");
  EXPECT_FALSE(source.Identify("/dev/ttyUSB0"));
  EXPECT_FALSE(source.Identify("rfc2217://nohost"));
}

// The whole way back: the server drops the connection, the port is lost, the watch reaches the
// server again after its first wait, and the port opens and negotiates anew by itself.
TEST(NetworkReturnSource, ThePortComesBackWhenTheServerAnswersAgain) {
  Server server({});
  QueuePoster poster;
  NetworkReturnSource::Options options;
  // A 50 ms first wait and a 200 ms cap keep the return quick enough for the test.
  options.backoff.first = 50ms;
  options.backoff.cap = 200ms;
  auto returns = std::make_shared<DeviceReturnSources>(
      std::vector<DeviceReturnSources::Entry>{{kNetworkDeviceKind, std::make_shared<NetworkReturnSource>(options)}});
  ComPort port(
      poster,
      [](const std::string& name, const LineSettings& settings) {
        return std::unique_ptr<SerialDevice>(Rfc2217Device::Open(name, settings, ShortLimits()));
      },
      returns);
  int lost = 0, back = 0;
  SerialEventHandlers handlers;
  handlers.portLost = [&] { ++lost; };
  handlers.portBack = [&] { ++back; };
  port.SetEventHandlers(handlers);
  port.SetPortName(server.PortName());
  port.Open();

  server.HangUp();
  // Waiting for the return alone also proves the loss was reported exactly once. The two baud-rate
  // requests are the first open and the re-open.
  ASSERT_TRUE(poster.RunUntil([&] { return back == 1; }));
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(port.IsAway());
  EXPECT_EQ(server.CountRequests(com_port::kSetBaudRate), 2);  // negotiated again
  // A line request after the return reaches the server, showing that the new connection carries
  // line control.
  port.SetDtr(false);
  EXPECT_TRUE(server.WaitForRequest(com_port::kSetControl, Byte(com_port::kControlDtrOff)));
  port.Close();
}

}  // namespace
