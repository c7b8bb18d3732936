// The window's handlers: presses routed to the core, dragging, the menu, the tray events, closing.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <thread>

#include "emulator/emulator_texts.h"
#include "indicator_circle.h"
#include "line_input_dialog.h"
#include "main_window_fixture.h"
#include "picture_box.h"
#include "tray_balloon_window.h"
#include "wire.h"

namespace {
// These are the two fills a pin indicator is compared with: lime when on, black when off.
const QColor kLime(0, 255, 0);
const QColor kBlack(0, 0, 0);

class WindowHandlers : public MainWindowFixture {
 protected:
  // Every test here begins with the base fixture set up and then Start already called.
  void SetUp() override {
    MainWindowFixture::SetUp();
    Start();
  }
};

// The program's own balloon window, when one is showing.
const TrayBalloonWindow* ShownBalloon() {
  // Hidden TrayBalloonWindows are skipped, so a balloon that has already gone away doesn't count;
  // nullptr means none is showing.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* balloon = dynamic_cast<TrayBalloonWindow*>(widget); balloon != nullptr && balloon->isVisible())
      return balloon;
  return nullptr;
}

QMouseEvent MoveEvent(const QPoint& global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  // Qt::NoButton is the event's own button, as for any move, while buttons carries the held ones.
  // Only the global position matters for the drag.
  return QMouseEvent(QEvent::MouseMove, QPointF(1, 1), QPointF(global), Qt::NoButton, buttons, modifiers);
}

TEST_F(WindowHandlers, DragMovesOnlyWithTheLeftButtonAloneAndNoModifier) {
  struct Case {
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    bool moves;
  };
  const Case cases[] = {
      {Qt::LeftButton, Qt::NoModifier, true},
      {Qt::LeftButton, Qt::ShiftModifier, false},
      {Qt::LeftButton, Qt::ControlModifier, false},
      {Qt::LeftButton, Qt::AltModifier, false},
      {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
      {Qt::RightButton, Qt::NoModifier, false},
      {Qt::NoButton, Qt::NoModifier, false},
  };
  // Worked move: the press is at global (300, 200) and the move at (340, 170), so a drag shifts
  // the window by (+40, -30), from (100, 80) to (140, 50).
  for (const Case& c : cases) {
    window_->move(100, 80);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(300, 200), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // Because a right press anchors too, only the move's buttons and modifiers decide each case.
    window_->OnDragPress(&press);  // any button anchors
    QMouseEvent move = MoveEvent({340, 170}, c.buttons, c.modifiers);
    window_->OnDragMove(&move);
    EXPECT_EQ(window_->pos(), c.moves ? QPoint(140, 50) : QPoint(100, 80))
        << int(c.buttons) << " " << int(c.modifiers);
    // In every case the size stays 436x232: dragging only moves the window.
    EXPECT_EQ(window_->size(), QSize(436, 232));
  }
}

TEST_F(WindowHandlers, PressesOnPinsAndTheirNumbersToggleWithAnyButton) {
  struct Case {
    QWidget* control;
    Qt::MouseButton button;
  };
  MainWindow& f = *window_;
  const Case cases[] = {{f.dtrPin, Qt::LeftButton}, {f.dtrPin, Qt::RightButton}, {f.dtrPin, Qt::MiddleButton},
                        {f.dtrPinNumber, Qt::LeftButton}, {f.dtrPinNumber, Qt::RightButton}};
  ModalAnswerer answerer;
  // on tracks the expected state. It starts off, and each press in any button flips it, so the
  // fill and Cycle.Requested must follow it.
  bool on = false;
  for (const Case& c : cases) {
    QTest::mousePress(c.control, c.button, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(c.control, c.button, Qt::NoModifier, QPoint(3, 3));
    on = !on;
    EXPECT_EQ(f.dtrPin->Fill(), on ? kLime : kBlack) << c.control->toolTip().toStdString();
    EXPECT_EQ(Core().State().Cycle.Requested(), on);
    f.popupMenu->hide();  // the right button's release opened the menu
  }
  // ModalAnswerer records every box shown while it lives; none appeared for the DTR presses.
  EXPECT_TRUE(answerer.Seen().empty());  // port closed: the display changes, no error
  // The TX pin and its number flip TxOn from whatever it was, and the fill follows the new value.
  for (QWidget* control : {static_cast<QWidget*>(f.txPin), static_cast<QWidget*>(f.txPinNumber)}) {
    const bool before = Core().State().TxOn;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(Core().State().TxOn, !before);
    EXPECT_EQ(f.txPin->Fill(), !before ? kLime : kBlack);
  }
}

// Each press counts, the double-click press included, so a full double click toggles twice and
// ends where it began.
TEST_F(WindowHandlers, EachPressOfADoubleClickToggles) {
  // A double click arrives as press, release, double-click press, release.
  const bool before = Core().State().Cycle.Requested();
  QTest::mousePress(window_->dtrPin, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QTest::mouseRelease(window_->dtrPin, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(Core().State().Cycle.Requested(), !before);
  QTest::mouseDClick(window_->dtrPin, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));  // the second press
  QTest::mouseRelease(window_->dtrPin, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(Core().State().Cycle.Requested(), before);
}

TEST_F(WindowHandlers, RtsPressWithThePortClosedShowsTheErrorBoxAfterTheIndicatorChanged) {
  ModalAnswerer answerer;
  // The click turns the indicator lime even though the port is closed; exactly one Critical box
  // with the EscapeCommFunction text is expected after it.
  QTest::mouseClick(window_->rtsPin, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
  EXPECT_EQ(window_->rtsPin->Fill(), kLime);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.Seen()[0].text, "Ошибка функции EscapeCommFunction.\nПричина: ни один COM-порт не открыт.");
  // The second click goes through the pin's number, which toggles the same state back to black.
  QTest::mouseClick(window_->rtsPinNumber, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(window_->rtsPin->Fill(), kBlack);
}

// Every listed control, labels and non-toggling pins included, takes the Drag role. Its press
// stores the window's position and the pointer's global position as the anchor. After all of them,
// DTR, TX and RTS are still off.
TEST_F(WindowHandlers, PressesOnOtherControlsAnchorADragAndToggleNothing) {
  MainWindow& f = *window_;
  const std::vector<QWidget*> draggers = {f.connectorPicture, f.barrierPicture, f.carPicture, f.beamOptocouplerPicture, f.remoteOptocouplerPicture, f.remoteControlPicture,
                                          f.dcdPin, f.rxPin, f.gndPin, f.dsrPin, f.ctsPin, f.riPin, f.rtsLabel,
                                          f.dcdPinNumber, f.gndPinNumber, f.dsrPinNumber, f.beamSensorHeading, f.remoteControlHeading};
  int left = 10;
  for (QWidget* control : draggers) {
    f.move(++left, 20);  // a new place each time: an anchor left from the press before shows
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    const DragAnchor& anchor = f.Anchor();
    EXPECT_EQ(QPoint(anchor.windowLeft, anchor.windowTop), QPoint(left, 20)) << control->toolTip().toStdString();
    // The anchor's pointer is in global coordinates: the press point mapped through the control.
    EXPECT_EQ(QPoint(anchor.pointerX, anchor.pointerY), control->mapToGlobal(QPoint(2, 2)));
    EXPECT_EQ(ControlRole::Drag, f.RoleOf(control));
  }
  EXPECT_FALSE(Core().State().Cycle.Requested());
  EXPECT_FALSE(Core().State().TxOn);
  EXPECT_EQ(f.rtsPin->Fill(), kBlack);
}

TEST_F(WindowHandlers, PressOnAWireDoesNothingButItsRightReleaseOpensTheMenu) {
  MainWindow& f = *window_;
  QTest::mousePress(f.carPicture, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QTest::mouseRelease(f.carPicture, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  const int anchored = f.Anchor().pointerX;
  QTest::mousePress(f.dsrToOptocouplerWire, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
  QTest::mouseRelease(f.dsrToOptocouplerWire, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
  EXPECT_EQ(f.Anchor().pointerX, anchored);
  EXPECT_NE(f.dsrToOptocouplerWire->mapToGlobal(QPoint(5, 0)).x(), anchored) << "the wire's press would show";
  EXPECT_FALSE(f.popupMenu->isVisible());
  QTest::mousePress(f.dsrToOptocouplerWire, Qt::RightButton, Qt::NoModifier, QPoint(5, 0));
  EXPECT_FALSE(f.popupMenu->isVisible());  // the menu opens on release
  QTest::mouseRelease(f.dsrToOptocouplerWire, Qt::RightButton, Qt::NoModifier, QPoint(5, 0));
  EXPECT_TRUE(f.popupMenu->isVisible());
  f.popupMenu->hide();
}

TEST_F(WindowHandlers, DoubleClickOnTheConnectorAsksForThePortOfferingThisMachinesPorts) {
  std::vector<bool> lineDialogs;
  QString firstOffered;
  // Every dialog is rejected, so no modal blocks the test, while the kind of each dialog and its
  // first suggestion's UserRole data are recorded.
  ModalAnswerer answerer([&](QDialog* d) {
    auto* dialog = dynamic_cast<LineInputDialog*>(d);
    lineDialogs.push_back(dialog != nullptr);
    if (dialog != nullptr && dialog->Suggestions() != nullptr && dialog->Suggestions()->count() > 0)
      firstOffered = dialog->Suggestions()->item(0)->data(Qt::UserRole).toString();
    d->reject();
  });
  QTest::mouseDClick(window_->connectorPicture, Qt::LeftButton, Qt::NoModifier, QPoint(90, 50));
  // The size is asserted before indexing lineDialogs[0] and Seen()[0].
  ASSERT_FALSE(lineDialogs.empty());
  EXPECT_TRUE(lineDialogs[0]);
  EXPECT_EQ(answerer.Seen()[0].caption.toStdString(), emulator_text::kChoosePortCaption);
  EXPECT_EQ(firstOffered, "SIM") << "the port list reaches the dialog";
}

// The popup menu is the tray icon's menu too: the port choice is found there without knowing of
// the double-click.
TEST_F(WindowHandlers, ThePortChoiceInThePopupMenuAsksForThePort) {
  ModalAnswerer answerer([](QDialog* d) { d->reject(); });
  // Triggering the action opens exactly one dialog, with the same caption as the connector's
  // double-click.
  window_->choosePortAction->trigger();
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].caption.toStdString(), emulator_text::kChoosePortCaption);
}

TEST_F(WindowHandlers, TheTrayIconsClicksReachTheWindow) {
  window_->show();
  ASSERT_NE(TrayIconObject(), nullptr);
  // The emitted signal takes the same path as a real icon click: the first Trigger hides the
  // window to the tray, and the second shows it again.
  emit TrayIconObject()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window_->HiddenToTray());
  EXPECT_FALSE(window_->isVisible());
  emit TrayIconObject()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(WindowHandlers, WithoutATrayHostTheWindowIsNeverHidden) {
  // With a probe that always reports no host, neither Click nor DoubleClick hides the window,
  // which would leave it unreachable.
  TraySetHostProbe([] { return false; });
  window_->show();
  for (TrayEvent event : {TrayEvent::Click, TrayEvent::DoubleClick}) {
    window_->OnTrayActivated(event);
    EXPECT_FALSE(window_->HiddenToTray());
    EXPECT_TRUE(window_->isVisible());
  }
}

TEST_F(WindowHandlers, AWindowHiddenWhenTheTrayHostGoesShowsItselfAgain) {
  bool host = true;
  TraySetHostProbe([&host] { return host; });
  window_->show();
  window_->OnTrayActivated(TrayEvent::Click);
  ASSERT_FALSE(window_->isVisible());
  // TrayCheckHost asks the probe again. While the host is there, nothing changes. Once it is gone,
  // the window is shown and HiddenToTray is cleared. When the host returns, the window is not
  // hidden again.
  TrayCheckHost();  // the host is still there: the window stays hidden
  EXPECT_FALSE(window_->isVisible());
  host = false;
  TrayCheckHost();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->HiddenToTray());
  host = true;  // the host back: the shown window stays shown, and hides again by the icon
  TrayCheckHost();
  EXPECT_TRUE(window_->isVisible());
  window_->OnTrayActivated(TrayEvent::Click);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(WindowHandlers, WithoutATrayHostOrANotificationServiceAboutShowsTheProgramsOwnBalloon) {
  TraySetHostProbe([] { return false; });
  window_->OnAboutChosen();
  const TrayBalloonWindow* balloon = nullptr;
  // QTRY polls with the event loop running for up to 5000 ms, since the balloon need not be
  // showing when OnAboutChosen returns.
  QTRY_VERIFY_WITH_TIMEOUT((balloon = ShownBalloon()) != nullptr, 5000);
  EXPECT_EQ(balloon->Title().toStdString(), emulator_text::kBalloonTitle);
  EXPECT_EQ(balloon->Text().toStdString(), AboutBalloonText());
}

TEST_F(WindowHandlers, OnlyTheLeftButtonsDoubleClickAsksForThePort) {
  ModalAnswerer answerer([](QDialog* d) { d->reject(); });
  for (Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
    // Middle and right double-clicks on the connector open no dialog.
    QTest::mouseDClick(window_->connectorPicture, button, Qt::NoModifier, QPoint(90, 50));
    window_->popupMenu->hide();  // the right button's release opens the menu
  }
  EXPECT_TRUE(answerer.Seen().empty());
}

TEST_F(WindowHandlers, MissingPictureFolderShowsTheErrorAndKeepsTheDesignPictures) {
  ASSERT_TRUE(QDir(Folder() + "/pic").removeRecursively());
  // Both pictures are captured before the folder's loss shows up, so the comparison below proves a
  // failed load keeps them.
  const QImage remoteOptocoupler = window_->remoteOptocouplerPicture->Picture();
  const QImage remoteControl = window_->remoteControlPicture->Picture();
  ModalAnswerer answerer;
  // The DTR click leads to one Critical box naming a file under the removed folder.
  QTest::mouseClick(window_->dtrPin, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(answerer.Seen()[0].text.startsWith("Cannot open file \"" + Folder() + "/pic/"))
      << answerer.Seen()[0].text.toStdString();
  EXPECT_EQ(window_->remoteOptocouplerPicture->Picture(), remoteOptocoupler);
  EXPECT_EQ(window_->remoteControlPicture->Picture(), remoteControl);
}

TEST_F(WindowHandlers, TrayEventsHideShowOpenTheMenuAndClose) {
  MainWindow& f = *window_;
  f.show();
  // Click hides, DoubleClick shows, ContextMenu opens the popup menu, and MiddleClick closes the
  // window and hides the tray icon.
  f.OnTrayActivated(TrayEvent::Click);
  EXPECT_TRUE(window_->HiddenToTray());
  EXPECT_FALSE(f.isVisible());
  f.OnTrayActivated(TrayEvent::DoubleClick);
  EXPECT_FALSE(window_->HiddenToTray());
  EXPECT_TRUE(f.isVisible());
  // The icon's other activations never reach the window (TrayEventFor in to_tray_test).
  EXPECT_FALSE(f.popupMenu->isVisible());
  f.OnTrayActivated(TrayEvent::ContextMenu);
  EXPECT_TRUE(f.popupMenu->isVisible());
  f.popupMenu->hide();
  EXPECT_FALSE(f.Closed());
  EXPECT_TRUE(TrayIconObject()->isVisible());
  f.OnTrayActivated(TrayEvent::MiddleClick);
  EXPECT_TRUE(f.Closed());
  EXPECT_FALSE(TrayIconObject()->isVisible());
}

TEST_F(WindowHandlers, CloseRemovesTheIconAndShutdownWritesTheSettingsOnce) {
  // Closing sets Closed, hides the window and hides the tray icon; the settings are written only
  // by Shutdown.
  window_->OnCloseChosen();
  EXPECT_TRUE(window_->Closed());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(TrayIconObject()->isVisible());
  app_->Shutdown();
  QFile file(QString::fromStdString(SettingsPath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  file.close();
  // Each setting is a KEY=value line ending in "\r\n". RTS, DTR and TX_EN are 0, and PORT holds
  // the port path.
  for (const char* line : {"PORT=/nonexistent/ttyTEST\r\n", "RTS=0\r\n", "DTR=0\r\n", "TX_EN=0\r\n"})
    EXPECT_TRUE(content.contains(line)) << line << " in " << content.toStdString();
  // After the file is removed, a second Shutdown must not create it again, which shows the
  // settings are written once.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(SettingsPath())));
  app_->Shutdown();  // a second call does nothing
  EXPECT_FALSE(QFile::exists(QString::fromStdString(SettingsPath())));
}

TEST_F(WindowHandlers, TxHintFromAnotherThreadArrivesThroughTheEventLoop) {
  // SetTxHint runs on another thread, which is joined. The tooltips keep the old "$FE" text until
  // processEvents handles the update, and then the pin and its number both show "$A5".
  std::thread([this] { window_->SetTxHint("Enable transmission of the packet $A5"); }).join();
  EXPECT_EQ(window_->txPin->toolTip(), "Enable transmission of the packet $FE");  // not yet handled
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->txPin->toolTip(), "Enable transmission of the packet $A5");
  EXPECT_EQ(window_->txPinNumber->toolTip(), "Enable transmission of the packet $A5");
}
}  // namespace
