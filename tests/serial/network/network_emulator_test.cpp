// The emulator on network ports it reaches through the real port object: chosen in the port
// dialog, kept in the settings as typed, and the operator told what a local port would tell.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../core/emulator_fixture.h"
#include "../queue_poster.h"
#include "ports/open_serial_device.h"
#include "scripted_rfc2217_server.h"
#include "serial/com_port.h"
#include "serial/network/network_return_source.h"
#include "serial/network/rfc2217_device.h"

namespace {

class NetworkEmulator : public EmulatorFixture {
 protected:
  NetworkEmulator() {
    portFactory = [this] { return std::make_unique<ComPort>(poster, OpenSerialDevice); };
  }
  bool BusyOrMissingShown() const {
    for (const auto& message : prompts_.messages)
      if (message.text == emulator_text::kPortBusyOrMissing) return true;
    return false;
  }
  QueuePoster poster;
};

TEST_F(NetworkEmulator, ChosenInTheDialogAndKeptAsTyped) {
  ScriptedRfc2217Server server({});
  Emulator& emulator = Start({"PORT=SIM"});
  prompts_.answer = "  " + server.PortName() + "\t";
  emulator.RunUiHandler([&] { emulator.SelectPort(); });
  EXPECT_TRUE(S().Port->IsOpen());
  EXPECT_EQ(S().PortName, server.PortName());
  EXPECT_FALSE(BusyOrMissingShown());
  EXPECT_TRUE(prompts_.errors.empty());
  // The start-up's RTS switched on reached the server.
  EXPECT_TRUE(server.WaitForRequest(com_port::kSetControl, std::string(1, char(com_port::kControlRtsOn))));
  emulator.Shutdown();
  EXPECT_NE(ReadSettingsBytes().find("PORT=" + server.PortName() + "\r\n"), std::string::npos);
}

TEST_F(NetworkEmulator, ServerWithoutPortControlIsUsedForDataAndSaysSoOnceInTheTray) {
  ScriptedRfc2217Server::Behaviour behaviour;
  behaviour.comPort = ScriptedRfc2217Server::ComPortAnswer::kRefuse;
  ScriptedRfc2217Server server(behaviour);
  Emulator& emulator = Start({"PORT=" + server.PortName()});
  EXPECT_TRUE(S().Port->IsOpen());
  EXPECT_FALSE(BusyOrMissingShown());
  ASSERT_EQ(tray_.balloons.size(), 1u);
  EXPECT_EQ(tray_.balloons[0].first, PlainDataPortNotice(server.PortName()));
  for (int i = 0; i < 5; ++i) emulator.RunUiHandler([&] { emulator.ToggleRemote(); });
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(tray_.balloons.size(), 1u);
  emulator.Shutdown();
}

TEST_F(NetworkEmulator, UnreachableServersGiveTheBusyOrMissingMessageOnce) {
  ScriptedRfc2217Server::Behaviour silent;
  silent.comPort = ScriptedRfc2217Server::ComPortAnswer::kSilent;
  ScriptedRfc2217Server server(silent);
  for (const std::string& name : {std::string("rfc2217://no-such-lane.invalid:2217"), server.PortName(),
                                  std::string("rfc2217://127.0.0.1")}) {
    prompts_.messages.clear();
    Emulator& emulator = Start({"PORT=" + name});
    EXPECT_FALSE(S().Port->IsOpen()) << name;
    int shown = 0;
    for (const auto& message : prompts_.messages) shown += message.text == emulator_text::kPortBusyOrMissing;
    EXPECT_EQ(shown, 1) << name;
    emulator.Shutdown();
  }
}

// The network's unplug: the server drops the connection. One balloon, the inputs shown unknown,
// and when the server answers again the port is back by itself with the operator's lines.
TEST_F(NetworkEmulator, DroppedConnectionIsLostAndComesBackWithTheLinesPutBack) {
  ScriptedRfc2217Server server({});
  NetworkReturnSource::Options options;
  options.backoff.first = std::chrono::milliseconds(100);
  auto returns = std::make_shared<DeviceReturnSources>(std::vector<DeviceReturnSources::Entry>{
      {kNetworkDeviceKind, std::make_shared<NetworkReturnSource>(options)}});
  portFactory = [this, returns] { return std::make_unique<ComPort>(poster, OpenSerialDevice, returns); };
  Emulator& emulator = Start({"PORT=" + server.PortName()});
  ASSERT_TRUE(S().Port->IsOpen());
  server.SendModemState(com_port::kModemDsr | com_port::kModemDeltaDsr);
  ASSERT_TRUE(poster.RunUntil([&] { return S().BeamClear; }));
  const auto lostBalloon = emulator_text::kPortLostPrefix + server.PortName() + emulator_text::kPortLostSuffix;
  const auto backBalloon = emulator_text::kPortBackPrefix + server.PortName();
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (const auto& balloon : tray_.balloons) n += balloon.first == text;
    return n;
  };

  server.HangUp();
  ASSERT_TRUE(poster.RunUntil([&] { return count(lostBalloon) == 1; }));
  EXPECT_FALSE(S().BeamClear);  // unknown is not clear
  ASSERT_TRUE(poster.RunUntil([&] { return count(backBalloon) == 1; }));
  EXPECT_EQ(count(lostBalloon), 1);
  // Negotiated anew, and the lines as the operator had them: the re-open raised both, then DTR
  // went off again and RTS stayed on. The server's view is the last request for each line.
  EXPECT_EQ(server.CountRequests(com_port::kSetBaudRate), 2);
  const std::string dtrOff(1, char(com_port::kControlDtrOff));
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       server.CountRequests(com_port::kSetControl, dtrOff) < 2;)  // the start-up's and the return's
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  bool dtr = false, rts = false;
  for (const TelnetCommand& command : server.Commands()) {
    if (command.verb != telnet::kSb || command.payload.size() != 2) continue;
    const auto code = std::uint8_t(command.payload[0]), value = std::uint8_t(command.payload[1]);
    if (code != com_port::kSetControl) continue;
    if (value == com_port::kControlDtrOn || value == com_port::kControlDtrOff) dtr = value == com_port::kControlDtrOn;
    if (value == com_port::kControlRtsOn || value == com_port::kControlRtsOff) rts = value == com_port::kControlRtsOn;
  }
  EXPECT_FALSE(dtr);
  EXPECT_TRUE(rts);
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_FALSE(BusyOrMissingShown());
  emulator.Shutdown();
}

}  // namespace
