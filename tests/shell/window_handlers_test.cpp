// The window's handlers: presses routed to the core, dragging, the menu, the tray codes, closing.
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <thread>

#include "form_fixture.h"
#include "indicator_circle.h"
#include "line_input_dialog.h"
#include "picture_box.h"
#include "wire.h"

namespace {
const QColor kLime(0, 255, 0);
const QColor kBlack(0, 0, 0);

class WindowHandlers : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    Start();
  }
};

QMouseEvent MoveEvent(const QPoint& global, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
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
  for (const Case& c : cases) {
    form_->move(100, 80);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(300, 200), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    form_->fonMouseDown(&press);  // any button anchors
    QMouseEvent move = MoveEvent({340, 170}, c.buttons, c.modifiers);
    form_->fonMouseMove(&move);
    EXPECT_EQ(form_->pos(), c.moves ? QPoint(140, 50) : QPoint(100, 80))
        << int(c.buttons) << " " << int(c.modifiers);
    EXPECT_EQ(form_->size(), QSize(436, 232));
  }
}

TEST_F(WindowHandlers, PressesOnPinsAndTheirNumbersToggleWithAnyButton) {
  struct Case {
    QWidget* control;
    Qt::MouseButton button;
  };
  TForm1& f = *form_;
  const Case cases[] = {{f.dtr, Qt::LeftButton}, {f.dtr, Qt::RightButton}, {f.dtr, Qt::MiddleButton},
                        {f.Label12, Qt::LeftButton}, {f.Label12, Qt::RightButton}};
  ModalAnswerer answerer;
  bool on = false;
  for (const Case& c : cases) {
    QTest::mousePress(c.control, c.button, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(c.control, c.button, Qt::NoModifier, QPoint(3, 3));
    on = !on;
    EXPECT_EQ(f.dtr->Fill(), on ? kLime : kBlack) << c.control->toolTip().toStdString();
    EXPECT_EQ(f.Core().State().DtrOn, on);
    f.pm->hide();  // the right button's release opened the menu
  }
  EXPECT_TRUE(answerer.Seen().empty());  // port closed: the display changes, no error
  for (QWidget* control : {static_cast<QWidget*>(f.tx), static_cast<QWidget*>(f.Label11)}) {
    const bool before = f.Core().State().TxOn;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(f.Core().State().TxOn, !before);
    EXPECT_EQ(f.tx->Fill(), !before ? kLime : kBlack);
  }
}

TEST_F(WindowHandlers, EachPressOfADoubleClickToggles) {
  // A double click arrives as press, release, double-click press, release.
  const bool before = form_->Core().State().DtrOn;
  QTest::mousePress(form_->dtr, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QTest::mouseRelease(form_->dtr, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(form_->Core().State().DtrOn, !before);
  QTest::mouseDClick(form_->dtr, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));  // the second press
  QTest::mouseRelease(form_->dtr, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(form_->Core().State().DtrOn, before);
}

TEST_F(WindowHandlers, RtsPressWithThePortClosedShowsTheErrorBoxAfterTheIndicatorChanged) {
  ModalAnswerer answerer;
  QTest::mouseClick(form_->rts, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
  EXPECT_EQ(form_->rts->Fill(), kLime);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.Seen()[0].text, "Ошибка функции EscapeCommFunction.");
  QTest::mouseClick(form_->Label15, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(form_->rts->Fill(), kBlack);
}

TEST_F(WindowHandlers, PressesOnOtherControlsAnchorADragAndToggleNothing) {
  TForm1& f = *form_;
  const std::vector<QWidget*> draggers = {f.Image3, f.fon, f.cars, f.optron1, f.optron2, f.pult,
                                          f.dcd, f.rx, f.gnd, f.dsr, f.cts, f.ri, f.Label1,
                                          f.Label9, f.Label13, f.Label14, f.Label18, f.Label19};
  for (QWidget* control : draggers) {
    f.move(10, 20);
    f.Core().State().Drag = DragAnchor{};
    QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(control, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    const DragAnchor& anchor = f.Core().State().Drag;
    EXPECT_EQ(QPoint(anchor.windowLeft, anchor.windowTop), QPoint(10, 20)) << control->toolTip().toStdString();
    EXPECT_EQ(QPoint(anchor.pointerX, anchor.pointerY), control->mapToGlobal(QPoint(2, 2)));
    EXPECT_EQ(ControlRole::Drag, f.RoleOf(control));
  }
  EXPECT_FALSE(f.Core().State().DtrOn);
  EXPECT_FALSE(f.Core().State().TxOn);
  EXPECT_EQ(f.rts->Fill(), kBlack);
}

TEST_F(WindowHandlers, PressOnAWireDoesNothingButItsRightReleaseOpensTheMenu) {
  TForm1& f = *form_;
  f.Core().State().Drag = DragAnchor{1, 2, 3, 4};
  QTest::mousePress(f.Panel9, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
  QTest::mouseRelease(f.Panel9, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
  EXPECT_EQ(f.Core().State().Drag.pointerX, 3);
  EXPECT_FALSE(f.pm->isVisible());
  QTest::mousePress(f.Panel9, Qt::RightButton, Qt::NoModifier, QPoint(5, 0));
  EXPECT_FALSE(f.pm->isVisible());  // the menu opens on release
  QTest::mouseRelease(f.Panel9, Qt::RightButton, Qt::NoModifier, QPoint(5, 0));
  EXPECT_TRUE(f.pm->isVisible());
  f.pm->hide();
}

TEST_F(WindowHandlers, DoubleClickOnTheConnectorAsksForThePort) {
  std::vector<bool> lineDialogs;
  ModalAnswerer answerer([&lineDialogs](QDialog* d) {
    lineDialogs.push_back(dynamic_cast<LineInputDialog*>(d) != nullptr);
    d->reject();
  });
  QTest::mouseDClick(form_->Image3, Qt::LeftButton, Qt::NoModifier, QPoint(90, 50));
  ASSERT_FALSE(lineDialogs.empty());
  EXPECT_TRUE(lineDialogs[0]);
  EXPECT_EQ(answerer.Seen()[0].caption.toStdString(), emulator_text::kChoosePortCaption);
}

TEST_F(WindowHandlers, OnlyTheLeftButtonsDoubleClickAsksForThePort) {
  ModalAnswerer answerer([](QDialog* d) { d->reject(); });
  for (Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
    QTest::mouseDClick(form_->Image3, button, Qt::NoModifier, QPoint(90, 50));
    form_->pm->hide();  // the right button's release opens the menu
  }
  EXPECT_TRUE(answerer.Seen().empty());
}

TEST_F(WindowHandlers, MissingPictureFolderShowsTheErrorAndKeepsTheDesignPictures) {
  ASSERT_TRUE(QDir(Folder() + "/pic").removeRecursively());
  const QImage optron2 = form_->optron2->Picture();
  const QImage pult = form_->pult->Picture();
  ModalAnswerer answerer;
  QTest::mouseClick(form_->dtr, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(answerer.Seen()[0].text.startsWith("Cannot open file \"" + Folder() + "/pic/"))
      << answerer.Seen()[0].text.toStdString();
  EXPECT_EQ(form_->optron2->Picture(), optron2);
  EXPECT_EQ(form_->pult->Picture(), pult);
}

TEST_F(WindowHandlers, TrayCodesHideShowOpenTheMenuAndClose) {
  TForm1& f = *form_;
  f.show();
  f.TrayNotify(513);
  EXPECT_TRUE(f.Core().State().WindowHidden);
  EXPECT_FALSE(f.isVisible());
  f.TrayNotify(515);
  EXPECT_FALSE(f.Core().State().WindowHidden);
  EXPECT_TRUE(f.isVisible());
  f.TrayNotify(512);  // a mouse move: nothing
  f.TrayNotify(514);  // left button up: nothing
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.pm->isVisible());
  f.TrayNotify(517);
  EXPECT_TRUE(f.pm->isVisible());
  f.pm->hide();
  EXPECT_FALSE(f.Closed());
  EXPECT_TRUE(TrayIconObject()->isVisible());
  f.TrayNotify(519);
  EXPECT_TRUE(f.Closed());
  EXPECT_FALSE(TrayIconObject()->isVisible());
}

TEST_F(WindowHandlers, CloseRemovesTheIconAndShutdownWritesTheSettingsOnce) {
  form_->Close1Click();
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(TrayIconObject()->isVisible());
  form_->FormDestroy();
  QFile file(QString::fromStdString(SettingsPath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  file.close();
  for (const char* line : {"PORT=/nonexistent/ttyTEST\r\n", "RTS=0\r\n", "DTR=0\r\n", "TX_EN=0\r\n"})
    EXPECT_TRUE(content.contains(line)) << line << " in " << content.toStdString();
  ASSERT_TRUE(QFile::remove(QString::fromStdString(SettingsPath())));
  form_->FormDestroy();  // a second call does nothing
  EXPECT_FALSE(QFile::exists(QString::fromStdString(SettingsPath())));
}

TEST_F(WindowHandlers, TxHintFromAnotherThreadArrivesThroughTheEventLoop) {
  std::thread([this] { form_->SetTxHint("Enable transmission of the packet $A5"); }).join();
  EXPECT_EQ(form_->tx->toolTip(), "Enable transmission of the packet $FE");  // not yet handled
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->tx->toolTip(), "Enable transmission of the packet $A5");
  EXPECT_EQ(form_->Label11->toolTip(), "Enable transmission of the packet $A5");
}
}  // namespace
