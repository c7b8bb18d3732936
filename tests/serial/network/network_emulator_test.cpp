// The emulator on network ports it reaches through the real port object: chosen in the port
// dialog, kept in the settings as typed, and the operator told what a local port would tell.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../core/emulator_fixture.h"
#include "../queue_poster.h"
#include "scripted_rfc2217_server.h"
#include "serial/com_port.h"
#include "serial/network/rfc2217_device.h"

namespace {

class NetworkEmulator : public EmulatorFixture {
 protected:
  NetworkEmulator() {
    portFactory = [this] { return std::make_unique<ComPort>(poster); };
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
  emulator.FormDestroy();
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
  for (int i = 0; i < 5; ++i) emulator.RunUiHandler([&] { emulator.ToggleOutput(1); });
  EXPECT_TRUE(prompts_.errors.empty());
  EXPECT_EQ(tray_.balloons.size(), 1u);
  emulator.FormDestroy();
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
    emulator.FormDestroy();
  }
}

}  // namespace
