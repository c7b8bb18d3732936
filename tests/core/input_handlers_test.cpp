/*
 * Calls the handlers the emulator gives the fake port at start-up, as the port would on an
 * input-line change, a ring or a nearly full receive buffer. Each test checks the fake view's
 * logged paint steps, the tray balloons and the beam state.
 */
#include "emulator_fixture.h"

namespace {

using InputHandlers = EmulatorFixture;

// Each DSR event paints in a fixed order: indicator, then car, then optocoupler. A repeated state
// is not skipped, so two on-events log the same three steps twice.
TEST_F(InputHandlers, DsrSetsTheBeamThenIndicatorCarAndOptocoupler) {
  Start();
  view_.log.clear();
  port_->handlers.dsrChanged(false);
  EXPECT_FALSE(S().BeamClear);
  port_->handlers.dsrChanged(true);
  EXPECT_TRUE(S().BeamClear);
  port_->handlers.dsrChanged(true);  // a repeated state repaints the same look
  const std::vector<std::string> on = {"colour DSR yellow", "picture pic/car_off.bmp", "picture pic/optron1_on.bmp"};
  std::vector<std::string> expected = {"colour DSR black", "picture pic/car_on.bmp", "picture pic/optron1_off.bmp"};
  expected.insert(expected.end(), on.begin(), on.end());
  expected.insert(expected.end(), on.begin(), on.end());
  EXPECT_EQ(view_.log, expected);
  EXPECT_TRUE(S().BeamClear);
}

// The failing picture load throws after the beam state and the indicator are already set, so the
// optocoupler picture is never reached.
TEST_F(InputHandlers, DsrWithAMissingPictureKeepsWhatCameBeforeAndThrows) {
  Start();
  view_.missing.insert("pic/car_off.bmp");
  EXPECT_THROW(port_->handlers.dsrChanged(true), FileError);
  EXPECT_TRUE(S().BeamClear);
  EXPECT_EQ(view_.ColourOf(Indicator::Dsr), kInputOnColour);
  EXPECT_EQ(view_.pictures.count(PictureControl::BeamOptocoupler), 0u);
  EXPECT_TRUE(prompts_.errors.empty());  // the serial layer swallows it
}

TEST_F(InputHandlers, CtsAndDcdOnlyChangeTheirIndicators) {
  Start();
  port_->handlers.ctsChanged(true);
  port_->handlers.dcdChanged(true);
  EXPECT_EQ(view_.ColourOf(Indicator::Cts), kInputOnColour);
  EXPECT_EQ(view_.ColourOf(Indicator::Dcd), kInputOnColour);
  port_->handlers.ctsChanged(false);
  EXPECT_EQ(view_.ColourOf(Indicator::Cts), kOffColour);
  EXPECT_FALSE(S().BeamClear);
}

// The paint and wait between the two colours keeps the yellow on screen for 100 ms before it goes
// black.
TEST_F(InputHandlers, RingFlashesYellowVisiblyForAHundredMilliseconds) {
  Start();
  view_.log.clear();
  port_->handlers.ring();
  EXPECT_EQ(view_.log, (std::vector<std::string>{"colour RI yellow", "paint+wait 100", "colour RI black"}));
}

// All 1640 waiting bytes are read in one go and decoded from CP1251. In the second read, the
// leading zero byte ends the text at once.
TEST_F(InputHandlers, FullBufferIsReadWhollyAndShownDecodedAndCutAtZero) {
  Start();
  port_->received = std::string(1638, 'a') + "\xC2\xE8";
  port_->handlers.receiveBufferNearlyFull();
  ASSERT_EQ(tray_.balloons.size(), 1u);
  EXPECT_EQ(tray_.balloons[0].first, std::string(1638, 'a') + "Ви");
  EXPECT_EQ(tray_.balloons[0].second, "Эмулятор контроля шлагбаума NiceSigno-6 по RS-232/USB");
  EXPECT_TRUE(port_->received.empty());

  port_->received = std::string("\0abc", 4);
  port_->handlers.receiveBufferNearlyFull();
  EXPECT_EQ(tray_.balloons[1].first, "");  // an empty text takes a showing balloon down
}

// COM99 is not among the names the fake port opens, so the port stays closed and its read throws
// before any balloon is shown.
TEST_F(InputHandlers, FailedReadShowsNoBalloon) {
  WriteSettings({"PORT=COM99"});
  Make().Start();
  emulator_->SelectPort();  // fake answer "" does nothing; handlers are attached at start-up
  ASSERT_TRUE(port_->handlers.receiveBufferNearlyFull);
  EXPECT_THROW(port_->handlers.receiveBufferNearlyFull(), SerialError);
  EXPECT_TRUE(tray_.balloons.empty());
}

}  // namespace
