#include "main_window.h"

#include "endurance_control.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <iostream>
#include <thread>

#include "base/cp1251.h"
#include "base/error_text.h"
#include "indicator_circle.h"
#include "lane_slot.h"
#include "line_input_dialog.h"
#include "main_window_text.h"
#include "picture_art.h"
#include "picture_box.h"
#include "picture_lookup.h"
#include "caption_label.h"
#include "focus_window.h"
#include "schematic_font.h"
#include "timeline_window.h"
#include "wire.h"

namespace {
const QColor kPinNumberGrey(128, 128, 128);
}  // namespace

QString GlueHyphensAndSlashes(const QString& text) {
  static const QChar kWordJoiner(0x2060);
  QString glued;
  glued.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool inWord = i > 0 && i + 1 < text.size() && !text[i - 1].isSpace() && !text[i + 1].isSpace();
    if (inWord && (c == '-' || c == '/')) {
      glued += kWordJoiner;
      glued += c;
      glued += kWordJoiner;
    } else {
      glued += c;
    }
  }
  return glued;
}

namespace {
QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ProgramTitleText() {
  return ProgramTitle(QCoreApplication::applicationFilePath().toStdString());
}

// The box breaks lines only where the text has line feeds.
void KeepLinesWhole(QMessageBox& box) {
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setWordWrap(false);
}

// A box wider than its share of a small screen (double scale on 1280 pixels) wraps its lines
// whatever the label says: then only at spaces, never inside "RS-232/USB".
QString BoxText(const std::string& text) { return GlueHyphensAndSlashes(Utf8(text)); }
}  // namespace

const char* PictureStateText(const std::string& relativePath) {
  using namespace window_text;
  static const std::map<std::string, const char*> kShows{
      {picture_file::kBarrierOpen, kBarrierOpenState},
      {picture_file::kBarrierClosed, kBarrierClosedState},
      {picture_file::kCarOn, kCarOnState},
      {picture_file::kCarOff, kCarOffState},
      {picture_file::kBeamOptocouplerOn, kOptocouplerOnState},
      {picture_file::kBeamOptocouplerOff, kOptocouplerOffState},
      {picture_file::kRemoteOptocouplerOn, kOptocouplerOnState},
      {picture_file::kRemoteOptocouplerOff, kOptocouplerOffState},
      {picture_file::kRemoteControlOn, kRemoteControlOnState},
      {picture_file::kRemoteControlOff, kRemoteControlOffState}};
  const auto found = kShows.find(relativePath);
  return found == kShows.end() ? nullptr : found->second;
}

std::string AboutBalloonText() {
  using namespace window_text;
  return std::string(kAboutFirstLine) + "\n" + kAboutSecondLine + "\n" + std::string(kAboutRuleLength, '-') +
         "\n" + kAboutDeveloperLine;
}

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      poster_(this),
      txHint_(poster_,
              [this](const std::string& hint) {
                const QString text = Utf8(hint);
                txPin->setToolTip(text);
                txPinNumber->setToolTip(text);
              }),
      dragMethod_(DragMethodFor(QGuiApplication::platformName())),
      startSystemMove_([this] { return windowHandle() != nullptr && windowHandle()->startSystemMove(); }) {
  setFixedSize(kClientWidth, kClientHeight);
  setWindowTitle(Utf8(ProgramTitleText()));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawBarrier(true))));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  if (SeeThroughNeedsAlpha(QGuiApplication::platformName(), InWaylandSession())) {
    // White is left unpainted, hence transparent; the shape still makes it click-through.
    setAttribute(Qt::WA_TranslucentBackground);
  } else {
    setAutoFillBackground(true);
  }
  setFont(SchematicFont());
  // The operator hovers over the schematic without clicking it first: hints show even while
  // another window is active.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  CreateControls();
  UpdateWindowShape();
}

MainWindow::~MainWindow() = default;

void MainWindow::Attach(Emulator& emulator, TrayIcon& balloons) {
  emulator_ = &emulator;
  balloons_ = &balloons;
}

void MainWindow::SetPortLister(std::function<std::vector<PortSuggestion>()> listPorts) {
  listPorts_ = std::move(listPorts);
}

QLabel* MainWindow::AddLabel(const char* text, int left, int top, bool grey, const char* hint) {
  auto* label = new CaptionLabel(QString::fromUtf8(text), this);
  if (grey) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kPinNumberGrey);
    label->setPalette(palette);
  }
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->adjustSize();
  label->move(left, top);
  if (hint != nullptr) label->setToolTip(QString::fromUtf8(hint));
  return label;
}

void MainWindow::Watch(QWidget* control, ControlRole role, OutputPin output) {
  controls_[control] = ControlInfo{role, output};
  control->installEventFilter(this);
}

void MainWindow::CreateControls() {
  // Created in drawing order: a later control lies over an earlier one; the wires lie on top.
  connectorPicture = new PictureBox(this, QRect(0, 32, 181, 76), true);
  connectorPicture->setToolTip(window_text::kConnectorHint);
  barrierPicture = new PictureBox(this, QRect(278, 32, 150, 190), true);
  barrierPicture->setToolTip(window_text::kBarrierHint);
  rtsPin = new IndicatorCircle(this, {64, 84}, window_text::kRtsPinHint);
  dtrPin = new IndicatorCircle(this, {117, 49}, window_text::kDtrPinHint);
  rtsLabel = AddLabel("RTS", 63, 71, false);
  dtrLabel = AddLabel("DTR", 131, 39, false);
  dsrPin = new IndicatorCircle(this, {28, 84}, window_text::kDsrPinHint);
  ctsPin = new IndicatorCircle(this, {100, 84}, window_text::kCtsPinHint);
  dsrLabel = AddLabel("DSR", 27, 71, false);
  ctsLabel = AddLabel("CTS", 99, 71, false);
  riPin = new IndicatorCircle(this, {135, 84}, window_text::kRiPinHint);
  riLabel = AddLabel("RI", 138, 71, false);
  dcdLabel = AddLabel("DCD", 25, 39, false);
  dcdPin = new IndicatorCircle(this, {11, 49}, window_text::kDcdPinHint);
  rxPin = new IndicatorCircle(this, {46, 49}, window_text::kRxPinHint);
  txPin = new IndicatorCircle(this, {82, 49}, window_text::kTxPinHintAtStart);
  gndPin = new IndicatorCircle(this, {153, 49}, window_text::kGndPinHint);
  rxLabel = AddLabel("RX", 60, 39, false);
  txLabel = AddLabel("TX", 95, 39, false);
  dcdPinNumber = AddLabel("1", 16, 49, true, window_text::kDcdPinHint);
  rxPinNumber = AddLabel("2", 51, 49, true, window_text::kRxPinHint);
  txPinNumber = AddLabel("3", 87, 49, true, window_text::kTxPinHintAtStart);
  dtrPinNumber = AddLabel("4", 122, 49, true, window_text::kDtrPinHint);
  gndPinNumber = AddLabel("5", 158, 49, true, window_text::kGndPinHint);
  dsrPinNumber = AddLabel("6", 33, 84, true, window_text::kDsrPinHint);
  rtsPinNumber = AddLabel("7", 69, 84, true, window_text::kRtsPinHint);
  ctsPinNumber = AddLabel("8", 105, 84, true, window_text::kCtsPinHint);
  riPinNumber = AddLabel("9", 140, 84, true, window_text::kRiPinHint);
  carPicture = new PictureBox(this, QRect(346, 166, 82, 57), false);
  carPicture->setToolTip(window_text::kCarHint);
  remoteOptocouplerPicture = new PictureBox(this, QRect(187, 12, 82, 57), false);
  remoteOptocouplerPicture->setToolTip(window_text::kRemoteOptocouplerHint);
  beamOptocouplerPicture = new PictureBox(this, QRect(61, 166, 82, 57), false);
  beamOptocouplerPicture->setToolTip(window_text::kBeamOptocouplerHint);
  beamSensorHeading = AddLabel(window_text::kBeamSensorHeading, 85, 153, false);
  remoteControlHeading = AddLabel(window_text::kRemoteControlHeading, 199, 0, false);
  remoteControlPicture = new PictureBox(this, QRect(295, 15, 30, 51), true);
  remoteControlPicture->setToolTip(window_text::kRemoteControlHint);

  // The ground pin's drop onto a short bar (a second wire lies inside the bar, at the same place)
  // and on to optocoupler 2.
  groundBarWire = new Wire(this, QRect(153, 70, 15, 1));
  groundBarInnerWire = new Wire(groundBarWire, QRect(0, 0, 15, 1));
  groundDropWire = new Wire(this, QRect(160, 62, 1, 9));
  // DTR up and over to optocoupler 2's LED.
  dtrToOptocouplerWire = new Wire(this, QRect(124, 26, 70, 1));
  groundToOptocouplerWire = new Wire(this, QRect(167, 56, 29, 1));
  dtrRiserWire = new Wire(this, QRect(124, 26, 1, 24));
  // RTS and DSR down to optocoupler 1's transistor.
  rtsToOptocouplerWire = new Wire(this, QRect(71, 97, 1, 81));
  dsrDropWire = new Wire(this, QRect(35, 97, 1, 113));
  dsrToOptocouplerWire = new Wire(this, QRect(35, 209, 35, 1));
  // The barrier's photocell output to optocoupler 1's LED.
  photocellLowerWire = new Wire(this, QRect(134, 209, 148, 1));
  photocellUpperWire = new Wire(this, QRect(134, 180, 148, 1));
  // Optocoupler 2's transistor across the remote control's button.
  remoteButtonLowerWire = new Wire(this, QRect(261, 56, 39, 1));
  remoteButtonUpperWire = new Wire(this, QRect(261, 26, 39, 1));

  connectorPicture->SetPicture(DrawConnectorOutline());
  barrierPicture->SetPicture(DrawBarrier(false));
  carPicture->SetPicture(DrawCar(true));
  remoteOptocouplerPicture->SetPicture(DrawOptocoupler(false, true));
  beamOptocouplerPicture->SetPicture(DrawOptocoupler(false, false));
  remoteControlPicture->SetPicture(DrawKeyFob(false));

  for (QWidget* control : std::initializer_list<QWidget*>{
           connectorPicture, barrierPicture, carPicture, beamOptocouplerPicture,
           remoteOptocouplerPicture, remoteControlPicture, dcdPin, rxPin, gndPin, dsrPin, ctsPin,
           riPin, rtsLabel, dtrLabel, dsrLabel, ctsLabel, riLabel, dcdLabel, rxLabel, txLabel,
           dcdPinNumber, rxPinNumber, gndPinNumber, dsrPinNumber, ctsPinNumber, riPinNumber,
           beamSensorHeading, remoteControlHeading})
    Watch(control, ControlRole::Drag);
  Watch(rtsPin, ControlRole::Toggle, OutputPin::Rts);
  Watch(dtrPin, ControlRole::Toggle, OutputPin::Dtr);
  Watch(txPin, ControlRole::Toggle, OutputPin::Tx);
  Watch(rtsPinNumber, ControlRole::Toggle, OutputPin::Rts);
  Watch(dtrPinNumber, ControlRole::Toggle, OutputPin::Dtr);
  Watch(txPinNumber, ControlRole::Toggle, OutputPin::Tx);
  for (QWidget* wire : std::initializer_list<QWidget*>{
           groundBarWire, groundBarInnerWire, groundDropWire, dtrToOptocouplerWire,
           groundToOptocouplerWire, dtrRiserWire, rtsToOptocouplerWire, dsrDropWire,
           dsrToOptocouplerWire, photocellLowerWire, photocellUpperWire, remoteButtonLowerWire,
           remoteButtonUpperWire})
    Watch(wire, ControlRole::Inert);

  // The pins to assistive technology and the keyboard: their line, input or output, on or off;
  // the outputs in the connector's order of pins (3, 4, 7) under Tab.
  dcdPin->SetLine(QStringLiteral("DCD"), PinKind::Input);
  rxPin->SetLine(QStringLiteral("RX"), PinKind::Fixed);
  gndPin->SetLine(QStringLiteral("GND"), PinKind::Fixed);
  dsrPin->SetLine(QStringLiteral("DSR"), PinKind::Input);
  ctsPin->SetLine(QStringLiteral("CTS"), PinKind::Input);
  riPin->SetLine(QStringLiteral("RI"), PinKind::Input);
  txPin->SetLine(QStringLiteral("TX"), PinKind::Output, [this] { OnOutputPinPressed(txPin); });
  dtrPin->SetLine(QStringLiteral("DTR"), PinKind::Output, [this] { OnOutputPinPressed(dtrPin); });
  rtsPin->SetLine(QStringLiteral("RTS"), PinKind::Output, [this] { OnOutputPinPressed(rtsPin); });
  setTabOrder(txPin, dtrPin);
  setTabOrder(dtrPin, rtsPin);
  setFocusPolicy(Qt::ClickFocus);  // keys reach the window once it is active
  // The window itself holds the focus when the desktop first activates it, not the first output
  // pin Qt would pick: a Return or Space meant for the start-up box must not switch a line.
  setFocus(Qt::OtherFocusReason);
  barrierPicture->setAccessibleDescription(QString::fromUtf8(window_text::kBarrierClosedState));
  carPicture->setAccessibleDescription(QString::fromUtf8(window_text::kCarOnState));
  remoteOptocouplerPicture->setAccessibleDescription(QString::fromUtf8(window_text::kOptocouplerOffState));
  beamOptocouplerPicture->setAccessibleDescription(QString::fromUtf8(window_text::kOptocouplerOffState));
  remoteControlPicture->setAccessibleDescription(QString::fromUtf8(window_text::kRemoteControlOffState));

  popupMenu = new QMenu(this);
  aboutAction = popupMenu->addAction(window_text::kAboutItem);
  separatorBelowAbout = popupMenu->addSeparator();
  closeAction = popupMenu->addAction(window_text::kCloseItem);
  separatorBelowClose = popupMenu->addSeparator();
  timelineAction = popupMenu->addAction(QString::fromUtf8(timeline_text::kMenuItem));
  timelineAction->setEnabled(false);
  // The double-click on the connector stays; this item is the way a new operator finds.
  choosePortAction = popupMenu->addAction(QString::fromUtf8(window_text::kChoosePortItem));
  connect(choosePortAction, &QAction::triggered, this, [this] { OnConnectorDoubleClicked(); });
  enduranceAction = popupMenu->addAction(QString::fromUtf8(endurance_text::kMenuItem));
  enduranceAction->setCheckable(true);
  enduranceAction->setEnabled(false);
  connect(timelineAction, &QAction::triggered, this, [this] { OnTimelineChosen(); });
  connect(aboutAction, &QAction::triggered, this, [this] { OnAboutChosen(); });
  connect(closeAction, &QAction::triggered, this, [this] { OnCloseChosen(); });
}

ControlRole MainWindow::RoleOf(QObject* control) const {
  if (control == this) return ControlRole::Drag;
  const auto found = controls_.find(control);
  return found == controls_.end() ? ControlRole::Inert : found->second.role;
}

IndicatorCircle* MainWindow::Circle(Indicator indicator) const {
  switch (indicator) {
    case Indicator::Dcd: return dcdPin;
    case Indicator::Rx: return rxPin;
    case Indicator::Tx: return txPin;
    case Indicator::Dtr: return dtrPin;
    case Indicator::Gnd: return gndPin;
    case Indicator::Dsr: return dsrPin;
    case Indicator::Rts: return rtsPin;
    case Indicator::Cts: return ctsPin;
    case Indicator::Ri: return riPin;
  }
  return nullptr;
}

PictureBox* MainWindow::Picture(PictureControl control) const {
  switch (control) {
    case PictureControl::Barrier: return barrierPicture;
    case PictureControl::Cars: return carPicture;
    case PictureControl::BeamOptocoupler: return beamOptocouplerPicture;
    case PictureControl::RemoteOptocoupler: return remoteOptocouplerPicture;
    case PictureControl::RemoteControl: return remoteControlPicture;
  }
  return nullptr;
}

// ---- Window shape -------------------------------------------------------------------------

QImage MainWindow::RenderWindow() {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  render(&image, QPoint(), QRegion(),
         QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  return image;
}

void MainWindow::UpdateWindowShape() {
  if (shapeHeld_ && !isVisible()) {
    shapeStale_ = true;
    return;
  }
  shapeStale_ = false;
  // White is the see-through colour: it is neither drawn nor hit by the mouse, with or without
  // a compositor.
  setMask(QPixmap::fromImage(RenderWindow()).createMaskFromColor(Qt::white, Qt::MaskInColor));
}

void MainWindow::HoldWindowShape(bool hold) {
  shapeHeld_ = hold;
  if (!hold && shapeStale_) UpdateWindowShape();
}

void MainWindow::showEvent(QShowEvent* event) {
  // Before the window is mapped: its first frame has the shape of what it shows.
  if (shapeStale_) UpdateWindowShape();
  QWidget::showEvent(event);
}

void MainWindow::CentreOnScreen() { PlaceForLane(0); }

void MainWindow::PlaceForLane(int index) {
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The first lane at the centre of the whole screen; the others within the part panels leave.
  const QRect area = index <= 0 ? screen->geometry() : screen->availableGeometry();
  move(LanePosition(index, size(), area));
}

QString MainWindow::WithLane(const QString& title) const {
  QString named = title;
  if (!laneLabel_.isEmpty()) named += QStringLiteral(" - ") + laneLabel_;
  // Before the settings are read the port is not known yet.
  if (emulator_ != nullptr && emulator_->State().Settings != nullptr)
    named += QStringLiteral(" - ") + Utf8(Cp1251ToUtf8(emulator_->State().PortName));
  return named;
}

void MainWindow::ShowLaneInTitles() {
  setWindowTitle(WithLane(Utf8(ProgramTitleText())));
  if (timeline_ != nullptr) timeline_->setWindowTitle(WithLane(QString::fromUtf8(timeline_text::kTitle)));
}

// ---- Mouse ---------------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      // The focus square lies outside the circle, on white: the window's shape must take it in.
      if (qobject_cast<QWidget*>(watched) != nullptr) static_cast<QWidget*>(watched)->update();
      QMetaObject::invokeMethod(this, [this] { UpdateWindowShape(); }, Qt::QueuedConnection);
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      return HandleMouse(watched, event);
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void MainWindow::mousePressEvent(QMouseEvent* event) { HandleMouse(this, event); }
void MainWindow::mouseMoveEvent(QMouseEvent* event) { HandleMouse(this, event); }
void MainWindow::mouseReleaseEvent(QMouseEvent* event) { HandleMouse(this, event); }
void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) { HandleMouse(this, event); }

bool MainWindow::HandleMouse(QObject* control, QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const ControlRole role = RoleOf(control);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Each press of a double click counts as a press.
      if (role == ControlRole::Toggle) {
        OnOutputPinPressed(static_cast<QWidget*>(control));
      } else if (role == ControlRole::Drag) {
        // The port dialog answers the left button's double click only, as the platform's
        // double-click event does.
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
            (control == connectorPicture || control == this))
          OnConnectorDoubleClicked();
        OnDragPress(mouse);
      }
      return true;
    case QEvent::MouseMove:
      if (role == ControlRole::Drag) OnDragMove(mouse);
      return true;
    case QEvent::MouseButtonRelease:
      if (mouse->button() == Qt::RightButton) popupMenu->popup(mouse->globalPosition().toPoint());
      return true;
    default:
      return false;
  }
}

std::optional<OutputPin> MainWindow::OutputForKey(int key) {
  switch (key) {
    case Qt::Key_3: case Qt::Key_T: return OutputPin::Tx;
    case Qt::Key_4: case Qt::Key_D: return OutputPin::Dtr;
    case Qt::Key_7: case Qt::Key_R: return OutputPin::Rts;
    default: return std::nullopt;
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
    OpenMenuAtWindow();
    return;
  }
  if (modifiers == Qt::NoModifier) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      auto* focused = dynamic_cast<IndicatorCircle*>(focusWidget());
      if (focused != nullptr && focused->Kind() == PinKind::Output) {
        focused->Press();
        return;
      }
    }
    if (const std::optional<OutputPin> pin = OutputForKey(event->key())) {
      if (!event->isAutoRepeat()) OnOutputKey(*pin);  // a held key is one press, as a held button
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool MainWindow::focusNextPrevChild(bool next) {
  // Tab moves the focus among the output pins; a window the desktop has not activated (no window
  // manager) sends them no focus events, so the pins and the shape are redrawn here too.
  bool moved = true;
  if (focusWidget() == nullptr || focusWidget() == this)  // from the window: the first pin in the walk's direction
    (next ? txPin : rtsPin)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  else
    moved = QWidget::focusNextPrevChild(next);
  for (QWidget* pin : {static_cast<QWidget*>(txPin), static_cast<QWidget*>(dtrPin), static_cast<QWidget*>(rtsPin)})
    pin->update();
  UpdateWindowShape();
  return moved;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's menu opens at the right button's release (HandleMouse); the keyboard's here.
  if (event->reason() == QContextMenuEvent::Keyboard) OpenMenuAtWindow();
}

void MainWindow::OpenMenuAtWindow() {
  QWidget* focused = focusWidget();
  const bool onPin = focused != nullptr && focused != this && isAncestorOf(focused);
  const QPoint at = onPin ? focused->mapToGlobal(QPoint(0, focused->height())) : mapToGlobal(QPoint(0, 0));
  popupMenu->popup(at);
}

void MainWindow::OnOutputKey(OutputPin pin) {
  switch (pin) {
    case OutputPin::Rts: OnOutputPinPressed(rtsPin); break;
    case OutputPin::Dtr: OnOutputPinPressed(dtrPin); break;
    case OutputPin::Tx: OnOutputPinPressed(txPin); break;
  }
}

void MainWindow::SetDragMethod(DragMethod method, StartSystemMove startSystemMove) {
  dragMethod_ = method;
  startSystemMove_ = std::move(startSystemMove);
}

void MainWindow::OnDragPress(QMouseEvent* event) {
  systemMoveAsked_ = systemMoveRefused_ = false;
  const QPoint pointer = event->globalPosition().toPoint();
  dragAnchor_ = DragAnchor{x(), y(), pointer.x(), pointer.y()};
}

void MainWindow::OnDragMove(QMouseEvent* event) {
  if (event->buttons() != Qt::LeftButton) return;
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
  if (dragMethod_ == DragMethod::AskCompositor && !systemMoveRefused_) {
    // Once per press: the compositor follows the pointer from here until the button is released.
    if (!systemMoveAsked_) {
      systemMoveAsked_ = true;
      systemMoveRefused_ = !startSystemMove_();
    }
    if (!systemMoveRefused_) return;
  }
  const QPoint pointer = event->globalPosition().toPoint();
  move(dragAnchor_.windowLeft + pointer.x() - dragAnchor_.pointerX,
       dragAnchor_.windowTop + pointer.y() - dragAnchor_.pointerY);
}

void MainWindow::OnOutputPinPressed(QWidget* control) {
  const auto found = controls_.find(control);
  if (found == controls_.end() || found->second.role != ControlRole::Toggle) return;
  const OutputPin pin = found->second.output;
  emulator_->RunUiHandler([this, pin] {
    switch (pin) {
      case OutputPin::Rts: emulator_->ToggleRts(); break;
      case OutputPin::Dtr: emulator_->ToggleRemote(); break;
      case OutputPin::Tx: emulator_->ToggleTransmission(); break;
    }
  });
}

void MainWindow::OnConnectorDoubleClicked() {
  emulator_->RunUiHandler([this] { emulator_->SelectPort(); });
  ShowLaneInTitles();
}

// ---- Menu, tray, life cycle ----------------------------------------------------------------

void MainWindow::OnAboutChosen() {
  emulator_->RunUiHandler([this] { balloons_->ShowBalloon(AboutBalloonText(), emulator_text::kBalloonTitle); });
}

void MainWindow::OnCloseChosen() {
  emulator_->RunUiHandler([this] {
    TrayIconSet(TrayAction::Remove);
    close();
  });
}

void MainWindow::SetJournal(Journal* journal) {
  journal_ = journal;
  timelineAction->setEnabled(journal != nullptr);
}

void MainWindow::SetEnduranceHandler(std::function<void()> onChosen) {
  enduranceAction->setEnabled(onChosen != nullptr);
  disconnect(enduranceAction, &QAction::triggered, this, nullptr);
  if (onChosen) connect(enduranceAction, &QAction::triggered, this, [onChosen = std::move(onChosen)] { onChosen(); });
}

void MainWindow::SetRunLine(const QString& line) {
  runLine_ = line;
  enduranceAction->setChecked(!line.isEmpty());
  if (timeline_ != nullptr) timeline_->SetRunLine(line);
}

void MainWindow::OnTimelineChosen() {
  if (journal_ == nullptr) return;
  if (timeline_ == nullptr) {
    timeline_ = new TimelineWindow(*journal_, this);
    ShowLaneInTitles();
    timeline_->SetRunLine(runLine_);
  }
  timeline_->show();
  timeline_->raise();
  timeline_->activateWindow();
}

void MainWindow::OnTrayActivated(TrayEvent event) {
  emulator_->RunUiHandler([this, event] {
    switch (event) {
      case TrayEvent::Click:
      case TrayEvent::DoubleClick:
        ToggleWindowVisible();
        break;
      case TrayEvent::ContextMenu:
        popupMenu->popup(QCursor::pos());
        break;
      case TrayEvent::MiddleClick:
        close();
        break;
    }
  });
}

void MainWindow::ToggleWindowVisible() {
  if (!hiddenToTray_ && !TrayHostPresent()) return;  // no icon to bring a hidden window back
  hiddenToTray_ = !hiddenToTray_;
  if (hiddenToTray_) {
    hide();
    return;
  }
  show();
  raise();
  activateWindow();
}

void MainWindow::BringForward() {
  if (closed_) return;
  emulator_->RunUiHandler([this] {
    // Shown once the start-up is over: visible, or hidden in the tray.
    if (isVisible() || hiddenToTray_) {
      if (hiddenToTray_) {
        ToggleWindowVisible();  // as a click on the icon: shown, raised, activated
      } else {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        FocusWindowNow(*this);
      }
    }
    if (QWidget* box = QApplication::activeModalWidget()) {
      box->raise();
      FocusWindowNow(*box);
    }
  });
}

void MainWindow::OnTrayHostChanged(bool present) {
  if (present || closed_) return;
  emulator_->RunUiHandler([this] {
    if (hiddenToTray_) ToggleWindowVisible();
  });
}

void MainWindow::CloseForSystem() {
  endRequested_ = true;
  // Boxes and dialogs open now would hold the close up: they end as if cancelled.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible()) dialog->reject();
  }
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Every way of closing takes the icon away; closing is never refused.
  TrayIconSet(TrayAction::Remove);
  closed_ = true;
  event->accept();
  QCoreApplication::exit(0);
}

// ---- EmulatorView --------------------------------------------------------------------------

void MainWindow::SetIndicatorColour(Indicator indicator, Colour colour) {
  Circle(indicator)->SetFill(QColor(colour.red, colour.green, colour.blue));
}

void MainWindow::LoadPicture(PictureControl control, const std::string& relativePath) {
  // Throws before changing anything.
  Picture(control)->SetPicture(LoadBitmapFile(LocatePicture(relativePath, PictureSearchDirectories()).toStdString()));
  if (const char* shows = PictureStateText(relativePath)) {
    Picture(control)->setAccessibleDescription(QString::fromUtf8(shows));
    if (QAccessible::isActive()) {
      QAccessibleEvent changed(Picture(control), QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&changed);
    }
  }
  UpdateWindowShape();
}

void MainWindow::SetTxHint(const std::string& hint) {
  // Called at every transmission tick, from the transmission's thread.
  txHint_.Set(hint);
}

void MainWindow::ShowPortAway(const std::string& portName, bool away) {
  QString hint = QString::fromUtf8(window_text::kConnectorHint);
  if (away)
    hint += QString::fromUtf8(window_text::kConnectorAwayPrefix) + Utf8(portName) +
            QString::fromUtf8(window_text::kConnectorAwaySuffix);
  connectorPicture->setToolTip(hint);
}

void MainWindow::PaintNowAndWait(int milliseconds) {
  repaint();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---- OperatorPrompts -----------------------------------------------------------------------

void MainWindow::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (endRequested_) {  // nobody is left to answer a box
    std::cerr << ProgramTitleText() << ": " << caption << ": " << text << std::endl;
    return;
  }
  QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                  Utf8(caption), BoxText(text), QMessageBox::Ok);
  KeepLinesWhole(box);
  box.exec();
}

void MainWindow::ShowErrorBox(const std::string& text) {
  if (endRequested_) {
    std::cerr << ProgramTitleText() << ": " << text << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::Critical, Utf8(ProgramTitleText()), BoxText(text), QMessageBox::Ok);
  KeepLinesWhole(box);
  box.exec();
}

std::optional<std::string> MainWindow::AskLine(const std::string& caption, const std::string& prompt,
                                               const std::string& initial) {
  // The ports this machine has are offered below the field; any name may still be typed, and
  // gets the same permission note as a listed one.
  const std::vector<PortSuggestion> ports = listPorts_ ? listPorts_() : std::vector<PortSuggestion>{};
  return RunLineInputDialog(caption, prompt, initial, nullptr, ports, portNote_);
}
