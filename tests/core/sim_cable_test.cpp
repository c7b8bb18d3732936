// The simulated barrier's cable: pulled, the open connection hangs up like a pulled adapter and
// "SIM" is missing; plugged back, the next open reaches the same barrier, which ran on meanwhile.
#include <gtest/gtest.h>

#include "serial/serial_device.h"
#include "sim/sim_return_source.h"
#include "sim/simulated_barrier_device.h"
#include "sim/simulated_barrier_factory.h"
#include "sim/simulated_cable.h"

namespace {

// Every test shares the process-wide SimulatedCable, so the destructor plugs it back in. A test
// that ends with the cable pulled, or fails midway, still leaves the next test able to open "SIM".
class SimCableTest : public ::testing::Test {
 protected:
  ~SimCableTest() override { SimulatedCable::Instance().PlugIn(); }
  static BarrierSimulation BarrierOf(SerialDevice& device) {
    // A reference dynamic_cast throws std::bad_cast if the opened device is not a
    // SimulatedBarrierDevice, which fails the test instead of reading a wrong object.
    return dynamic_cast<SimulatedBarrierDevice&>(device).Snapshot();
  }
};

TEST_F(SimCableTest, APulledCableHangsTheConnectionUpAndTheBarrierRunsOnForTheNextOpen) {
  auto device = OpenSimulatedBarrier();
  // The open has already raised DTR, so it must fall first for the next rise to count as a press.
  device->SetDtr(false);
  device->SetDtr(true);  // a press: the barrier starts opening
  SimulatedCable::Instance().Pull();
  EXPECT_TRUE(device->IsHungUp());
  EXPECT_EQ(device->WaitForEvents(), unsigned{kEventError});
  EXPECT_THROW(device->SetRts(true), SerialError);
  EXPECT_THROW(device->Write("FE"), SerialError);
  // This close comes after the hang-up and, unlike the close in the next test, keeps the barrier
  // for the next open.
  device.reset();
  EXPECT_THROW(OpenSimulatedBarrier(), SerialError) << "no SIM while the cable is out";

  SimulatedCable::Instance().PlugIn();
  auto again = OpenSimulatedBarrier();
  EXPECT_NE(BarrierOf(*again).Phase(), BarrierPhase::Closed) << "the same barrier, not a fresh one";
  EXPECT_FALSE(again->IsHungUp());
}

TEST_F(SimCableTest, ANormalCloseStillEndsTheBarrier) {
  auto device = OpenSimulatedBarrier();
  device->SetDtr(false);
  device->SetDtr(true);
  // Here the cable is in, so the close ends the barrier and the next open starts a closed one.
  device.reset();
  auto fresh = OpenSimulatedBarrier();
  EXPECT_EQ(BarrierOf(*fresh).Phase(), BarrierPhase::Closed);
}

TEST_F(SimCableTest, TheReturnSourceSaysSimIsBackWhenTheCableIsPluggedIn) {
  SimReturnSource source;
  const auto identity = source.Identify("sim");
  ASSERT_TRUE(identity.has_value());
  EXPECT_FALSE(source.Identify("ttyUSB0").has_value());
  SimulatedCable::Instance().Pull();
  std::vector<std::string> back;
  ReturnCallbacks callbacks;
  callbacks.mayBeBack = [&](const std::string& name) { back.push_back(name); };
  auto watch = source.WatchForReturn(*identity, callbacks);
  EXPECT_TRUE(back.empty());
  SimulatedCable::Instance().PlugIn();
  // The watch started from the identity of "sim" reports the name as "SIM".
  EXPECT_EQ(back, (std::vector<std::string>{"SIM"}));
  watch.reset();
  SimulatedCable::Instance().Pull();
  SimulatedCable::Instance().PlugIn();
  // The single entry is the return heard before the reset.
  EXPECT_EQ(back.size(), 1u) << "a stopped watch hears nothing";
}

}  // namespace
