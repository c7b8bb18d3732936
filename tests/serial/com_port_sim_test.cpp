// The port object over the built-in simulated barrier, opened by name as the program opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/create_serial_port.h"
#include "queue_poster.h"

TEST(ComPortOnSimulatedBarrier, ReportsTheBeamSensorAndLoopedBackDataAndOpensAgain) {
  QueuePoster poster;
  const auto port = CreateSerialPort(poster);
  std::vector<bool> dsr;
  std::string received;
  SerialEventHandlers handlers;
  handlers.dsrChanged = [&](bool on) { dsr.push_back(on); };
  handlers.receiveBufferNearlyFull = [&] { received += port->ReadText(100000); };
  port->SetEventHandlers(handlers);
  port->SetPortName("SIM");
  port->Open();
  ASSERT_TRUE(port->IsOpen());

  port->SetRts(false);  // the beam sensor loses its power: DSR goes off
  ASSERT_TRUE(poster.RunUntil([&] { return !dsr.empty() && !dsr.back(); }));

  const std::string sent(kReceive80PercentMark, 'z');
  port->Write(sent);
  ASSERT_TRUE(poster.RunUntil([&] { return received.size() >= sent.size(); }));
  EXPECT_EQ(received, sent);

  port->Close();
  EXPECT_FALSE(port->IsOpen());
  port->Open();
  EXPECT_TRUE(port->IsOpen());
  port->Close();
  poster.RunAll();
}
