// The window without a mouse: the outputs' keys, Tab and Space through the output pins with the
// focus shown, the menu from the keyboard at the window; and the bench as assistive technology
// reads it: each pin's line, kind and state, an output pressed through its action, each picture's
// hint and what it shows.
#include <QAccessible>
#include <QMenu>
#include <QTest>

#include "indicator_circle.h"
#include "main_window_fixture.h"
#include "picture_box.h"

namespace {
class WindowKeyboard : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    Start();
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_, 60'000));  // bounded for a loaded machine
  }
};

TEST_F(WindowKeyboard, TheOutputsAnswerTheirInitialAndTheirPinNumber) {
  struct Case {
    Qt::Key key;
    bool (*line)(const EmulatorState&);
  };
  const auto dtr = [](const EmulatorState& state) { return state.Cycle.Requested(); };
  const auto tx = [](const EmulatorState& state) { return state.TxOn; };
  const Case cases[] = {{Qt::Key_D, dtr}, {Qt::Key_4, dtr}, {Qt::Key_T, tx}, {Qt::Key_3, tx}};
  for (const Case& c : cases) {
    const bool before = c.line(Core().State());
    QTest::keyClick(window_, c.key);
    EXPECT_EQ(c.line(Core().State()), !before) << QKeySequence(c.key).toString().toStdString();
  }
  ModalAnswerer answerer;  // RTS on a closed port: the error box, after the indicator changed
  for (Qt::Key key : {Qt::Key_R, Qt::Key_7}) {
    const bool before = Core().State().RtsOn;
    QTest::keyClick(window_, key);
    EXPECT_EQ(Core().State().RtsOn, !before) << QKeySequence(key).toString().toStdString();
  }
  const bool before = Core().State().Cycle.Requested();
  QTest::keyClick(window_, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Core().State().Cycle.Requested(), before) << "a key with Ctrl is no output's key";
}

TEST_F(WindowKeyboard, OnActivationNoOutputHoldsTheFocusSoReturnAndSpaceSwitchNothing) {
  // A second Return meant for the start-up box reaches the window once the box has gone.
  EXPECT_EQ(QApplication::focusWidget(), window_);
  const EmulatorState& state = Core().State();
  const bool rts = state.RtsOn, tx = state.TxOn, dtr = state.Cycle.Requested();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(QApplication::focusWidget(), key);
  EXPECT_EQ(state.RtsOn, rts);
  EXPECT_EQ(state.TxOn, tx);
  EXPECT_EQ(state.Cycle.Requested(), dtr);
}

TEST_F(WindowKeyboard, TabWalksTheOutputPinsShowingTheFocusAndSpacePresses) {
  QImage before = window_->RenderWindow();
  QTest::keyClick(window_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window_->txPin);
  QTest::keyClick(window_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window_->dtrPin);
  QTest::keyClick(window_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window_->rtsPin);
  QTest::keyClick(window_, Qt::Key_Tab, Qt::ShiftModifier);
  QTest::keyClick(window_, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), window_->txPin);
  // The focus square in the corners of the pin's box, which the circle leaves to the connector.
  const QImage focused = window_->RenderWindow();
  EXPECT_NE(QColor(before.pixel(82, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(focused.pixel(82, 50)), QColor(Qt::black));
  EXPECT_TRUE(window_->mask().contains(QPoint(82, 50))) << "the shape takes the square in";
  const bool tx = Core().State().TxOn;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(Core().State().TxOn, !tx);
}

TEST_F(WindowKeyboard, TheMenuKeyAndShiftF10OpenTheMenuAtTheWindow) {
  QCursor::setPos(window_->mapToGlobal(QPoint(400, 200)));
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
    window_->setFocus();
    QTest::keyClick(window_, key, modifiers);
    ASSERT_TRUE(window_->popupMenu->isVisible()) << QKeySequence(key | modifiers).toString().toStdString();
    // At the window's corner (the menu's style may set it a few pixels in).
    EXPECT_LE((window_->popupMenu->pos() - window_->mapToGlobal(QPoint(0, 0))).manhattanLength(), 4)
        << window_->popupMenu->pos().x() << "," << window_->popupMenu->pos().y();
    window_->popupMenu->hide();
  }
  // Below the pin that has the focus.
  window_->dtrPin->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window_, Qt::Key_Menu);
  ASSERT_TRUE(window_->popupMenu->isVisible());
  EXPECT_EQ(window_->popupMenu->pos(), window_->dtrPin->mapToGlobal(QPoint(0, window_->dtrPin->height())));
  window_->popupMenu->hide();
}

TEST_F(WindowKeyboard, AssistiveTechnologyReadsThePinsAndPressesAnOutput) {
  QAccessibleInterface* dtr = QAccessible::queryAccessibleInterface(window_->dtrPin);
  ASSERT_NE(dtr, nullptr);
  EXPECT_EQ(dtr->role(), QAccessible::Button);
  EXPECT_EQ(dtr->text(QAccessible::Name), "DTR, output, off");
  EXPECT_TRUE(dtr->state().checkable);
  EXPECT_FALSE(dtr->state().checked);
  ASSERT_NE(dtr->actionInterface(), nullptr);
  ASSERT_TRUE(dtr->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  dtr->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(Core().State().Cycle.Requested());
  EXPECT_EQ(dtr->text(QAccessible::Name), "DTR, output, on");
  EXPECT_TRUE(dtr->state().checked);

  QAccessibleInterface* dsr = QAccessible::queryAccessibleInterface(window_->dsrPin);
  EXPECT_EQ(dsr->role(), QAccessible::Indicator);
  EXPECT_EQ(dsr->text(QAccessible::Name), "DSR, input, off");
  dsr->actionInterface()->doAction(QAccessibleActionInterface::pressAction());  // an input: nothing
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window_->gndPin)->text(QAccessible::Name), "GND");

  // The press showed the open barrier and the pressed remote.
  QAccessibleInterface* barrier = QAccessible::queryAccessibleInterface(window_->barrierPicture);
  EXPECT_EQ(barrier->role(), QAccessible::Graphic);
  EXPECT_EQ(barrier->text(QAccessible::Name), "Мнемоника контроля шлагбаумом");
  EXPECT_EQ(barrier->text(QAccessible::Description), "шлагбаум открыт");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window_->remoteControlPicture)->text(QAccessible::Description),
            "кнопка пульта нажата");
}
}  // namespace
