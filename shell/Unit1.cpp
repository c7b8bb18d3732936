/*
 * Builds the frameless main window: a schematic of connector pins, wires and pictures placed by
 * hand, which the Emulator is given as its view and as its operator prompts. Every control is
 * registered in controls_ with a role, so one event filter routes all mouse input. Toggle controls
 * switch an output by their tag, drag controls move the window, and a right-button release opens
 * the menu. Clicks, menu items and tray events reach the emulator through RunUiHandler. The window
 * mask is rebuilt from the rendered window whenever a picture changes, so white areas stay
 * see-through.
 */
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <iostream>
#include <thread>

#include "error_text.h"
#include "indicator_circle.h"
#include "line_input_dialog.h"
#include "port_access.h"
#include "port_discovery.h"
#include "picture_art.h"
#include "picture_box.h"
#include "picture_lookup.h"
#include "schematic_font.h"
#include "timeline_window.h"
#include "serial/create_serial_port.h"
#include "udev_or_none.h"
#include "wire.h"

namespace {
// The colour of the pin-number labels 1 to 9, which AddLabel applies when grey is set.
const QColor kPinNumberGrey(128, 128, 128);
// Shared by the tx circle and its pin label 3 until a hint arrives through txHint_.
const char* const kDesignTxHint = "Enable transmission of the packet $FE";

// The explicit size makes the conversion cover every byte of the string, embedded zero bytes
// included.
QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ProgramTitleText() {
  return ProgramTitle(QCoreApplication::applicationFilePath().toStdString());
}

// The box breaks lines only where the text has line feeds.
void KeepLinesWhole(QMessageBox& box) {
  // This object name is the one Qt gives the box's text label; if no child has it, the box keeps
  // its default wrapping.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setWordWrap(false);
}

// The clickable controls carry the output they switch as their tag; other tags switch nothing.
void ToggleTaggedOutput(Emulator& emulator, int tag) {
  // The tags are set in CreateControls: 0 on rts and pin label 7, 1 on dtr and pin label 4, 2 on
  // tx and pin label 3. TagOf gives -1 for an unregistered control, which falls to default.
  switch (tag) {
    case 0:
      emulator.ToggleRts();
      break;
    case 1:
      emulator.ToggleRemote();
      break;
    case 2:
      emulator.ToggleTransmission();
      break;
    default:
      break;
  }
}
}  // namespace

// Two bullet lines, a rule of 53 hyphens, then the developer line; the About menu item shows this
// in a tray balloon.
std::string AboutBalloonText() {
  return "• авто-управление приводом шлагбаума через пульт ДУ\n"
         "• мониторинг датчика прерывания луча\n" +
         std::string(53, '-') + "\nРазработчик:  Вирелан";
}

// pacedTray_ defers its calls through single-shot Qt timers owned by this window, so they run on
// the UI thread and end with the window. startSystemMove_ reports false while there is no native
// window yet, which makes fonMouseMove fall back to moving the window by hand.
TForm1::TForm1(std::function<std::string()> settingsPath)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      poster_(this),
      pacedTray_(tray_, clock_,
                 [this](int delayMs, std::function<void()> fire) { QTimer::singleShot(delayMs, this, std::move(fire)); }),
      txHint_(poster_,
              [this](const std::string& hint) {
                // The tx circle and its pin label get the same text, so hovering over either one
                // shows the current hint.
                const QString text = Utf8(hint);
                tx->setToolTip(text);
                Label11->setToolTip(text);
              }),
      dragMethod_(DragMethodFor(QGuiApplication::platformName())),
      startSystemMove_([this] { return windowHandle() != nullptr && windowHandle()->startSystemMove(); }) {
  // The size is fixed because every control sits at an absolute pixel position.
  setFixedSize(kClientWidth, kClientHeight);
  setWindowTitle(Utf8(ProgramTitleText()));
  // The icon is the barrier drawing with true, the same drawing that fon shows with false.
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
  // The controls must exist before the first mask is taken, since UpdateWindowShape renders them.
  CreateControls();
  UpdateWindowShape();

  // Tray clicks arrive as codes and are handled by TrayNotify.
  TrayIconInit(this, [this](int code) { TrayNotify(code); });
  udev_ = UdevOrNone();
  // The port factory given to the Emulator below uses returns_, so returns_ is set first.
  returns_ = ProgramReturnSources(UdevIfReal(udev_));
  // The emulator is made last, once every control and the tray icon exist, since it gets this
  // window as its view and prompts.
  emulator_ = std::make_unique<Emulator>(EmulatorPlatform{
      *this, *this, pacedTray_, checkTimer_, timerService_, clock_,
      [this] { return CreateSerialPort(poster_, returns_); }, std::move(settingsPath), poster_});
}

// FormDestroy checks destroyed_, so it does nothing here if it already ran. The tray icon is
// removed once more on the way out.
TForm1::~TForm1() {
  FormDestroy();
  TrayIconSet(TrayAction::Remove);
}

QLabel* TForm1::AddLabel(const char* text, int left, int top, bool grey, const char* hint) {
  // The label is a child of this window, which deletes it.
  auto* label = new QLabel(QString::fromUtf8(text), this);
  if (grey) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kPinNumberGrey);
    label->setPalette(palette);
  }
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // adjustSize comes before move, so the label is exactly as large as its text and its top-left
  // corner lands at (left, top).
  label->adjustSize();
  label->move(left, top);
  if (hint != nullptr) label->setToolTip(QString::fromUtf8(hint));
  return label;
}

void TForm1::Watch(QWidget* control, ControlRole role, int tag) {
  // A control that is watched twice keeps the role and tag of the last call.
  controls_[control] = ControlInfo{role, tag};
  // This window filters the control's events, so eventFilter sees its mouse input before the
  // control does.
  control->installEventFilter(this);
}

void TForm1::CreateControls() {
  // Created in drawing order: a later control lies over an earlier one; the wires lie on top.
  Image3 = new PictureBox(this, QRect(0, 32, 181, 76), true);
  Image3->setToolTip("DBClick for select number COM port");
  fon = new PictureBox(this, QRect(278, 32, 150, 190), true);
  fon->setToolTip("Мнемоника контроля шлагбаумом");
  rts = new IndicatorCircle(this, {64, 84}, "Output - Pin 7");
  dtr = new IndicatorCircle(this, {117, 49}, "Output - Pin 4");
  Label1 = AddLabel("RTS", 63, 71, false);
  Label2 = AddLabel("DTR", 131, 39, false);
  dsr = new IndicatorCircle(this, {28, 84}, "Input - Pin 6");
  cts = new IndicatorCircle(this, {100, 84}, "Input - Pin 8");
  Label3 = AddLabel("DSR", 27, 71, false);
  Label4 = AddLabel("CTS", 99, 71, false);
  ri = new IndicatorCircle(this, {135, 84}, "Input - Pin 9");
  Label5 = AddLabel("RI", 138, 71, false);
  Label6 = AddLabel("DCD", 25, 39, false);
  dcd = new IndicatorCircle(this, {11, 49}, "Input - Pin 1");
  rx = new IndicatorCircle(this, {46, 49}, "Input - Pin 2");
  tx = new IndicatorCircle(this, {82, 49}, kDesignTxHint);
  gnd = new IndicatorCircle(this, {153, 49}, "GND");
  Label7 = AddLabel("RX", 60, 39, false);
  Label8 = AddLabel("TX", 95, 39, false);
  Label9 = AddLabel("1", 16, 49, true, "Input - Pin 1");
  Label10 = AddLabel("2", 51, 49, true, "Input - Pin 2");
  Label11 = AddLabel("3", 87, 49, true, kDesignTxHint);
  Label12 = AddLabel("4", 122, 49, true, "Output - Pin 4");
  Label13 = AddLabel("5", 158, 49, true, "GND");
  Label14 = AddLabel("6", 33, 84, true, "Input - Pin 6");
  Label15 = AddLabel("7", 69, 84, true, "Output - Pin 7");
  Label16 = AddLabel("8", 105, 84, true, "Input - Pin 8");
  Label17 = AddLabel("9", 140, 84, true, "Input - Pin 9");
  cars = new PictureBox(this, QRect(346, 166, 82, 57), false);
  cars->setToolTip("Мнемоника наличия автомашины");
  optron2 = new PictureBox(this, QRect(187, 12, 82, 57), false);
  optron2->setToolTip("Мнемоника оптрона-2");
  optron1 = new PictureBox(this, QRect(61, 166, 82, 57), false);
  optron1->setToolTip("Мнемоника оптрона-1");
  Label18 = AddLabel("Контроль датчика прерывания луча", 85, 153, false);
  Label19 = AddLabel("Контроль пульта ДУ (параллельно кнопке)", 199, 0, false);
  pult = new PictureBox(this, QRect(295, 15, 30, 51), true);
  pult->setToolTip("Мнемоника пульта ДУ");

  Panel1 = new Wire(this, QRect(153, 70, 15, 1));
  // Panel2 is a child of Panel1 placed at its origin, so it covers the same 15-pixel line and
  // moves with it.
  Panel2 = new Wire(Panel1, QRect(0, 0, 15, 1));
  Panel3 = new Wire(this, QRect(160, 62, 1, 9));
  Panel4 = new Wire(this, QRect(124, 26, 70, 1));
  Panel5 = new Wire(this, QRect(167, 56, 29, 1));
  Panel6 = new Wire(this, QRect(124, 26, 1, 24));
  Panel7 = new Wire(this, QRect(71, 97, 1, 81));
  Panel8 = new Wire(this, QRect(35, 97, 1, 113));
  Panel9 = new Wire(this, QRect(35, 209, 35, 1));
  Panel10 = new Wire(this, QRect(134, 209, 148, 1));
  Panel11 = new Wire(this, QRect(134, 180, 148, 1));
  Panel12 = new Wire(this, QRect(261, 56, 39, 1));
  Panel13 = new Wire(this, QRect(261, 26, 39, 1));

  Image3->SetPicture(DrawConnectorOutline());
  fon->SetPicture(DrawBarrier(false));
  cars->SetPicture(DrawCar(true));
  optron2->SetPicture(DrawOptocoupler(false, true));
  optron1->SetPicture(DrawOptocoupler(false, false));
  pult->SetPicture(DrawKeyFob(false));

  // Pictures, input circles and their labels drag the window. Labels 11, 12 and 15 are left out
  // here because they toggle outputs below.
  for (QWidget* control : std::initializer_list<QWidget*>{
           Image3, fon, cars, optron1, optron2, pult, dcd, rx, gnd, dsr, cts, ri, Label1, Label2,
           Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label10, Label13, Label14,
           Label16, Label17, Label18, Label19})
    Watch(control, ControlRole::Drag);
  // Each output circle and its pin-number label share one tag, so a press on either switches the
  // same output.
  Watch(rts, ControlRole::Toggle, 0);
  Watch(dtr, ControlRole::Toggle, 1);
  Watch(tx, ControlRole::Toggle, 2);
  Watch(Label15, ControlRole::Toggle, 0);
  Watch(Label12, ControlRole::Toggle, 1);
  Watch(Label11, ControlRole::Toggle, 2);
  // Wires are Inert: a press on one is consumed and does nothing, while a right-button release
  // still opens the menu.
  for (QWidget* wire : std::initializer_list<QWidget*>{Panel1, Panel2, Panel3, Panel4, Panel5,
                                                         Panel6, Panel7, Panel8, Panel9, Panel10,
                                                         Panel11, Panel12, Panel13})
    Watch(wire, ControlRole::Inert);

  pm = new QMenu(this);
  About1 = pm->addAction("About");
  N1 = pm->addSeparator();
  Close1 = pm->addAction("Close");
  N2 = pm->addSeparator();
  Timeline1 = pm->addAction(QString::fromUtf8(timeline_text::kMenuItem));
  // The timeline item stays disabled until SetJournal supplies a journal.
  Timeline1->setEnabled(false);
  connect(Timeline1, &QAction::triggered, this, [this] { Timeline1Click(); });
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });
  connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
}

ControlRole TForm1::RoleOf(QObject* control) const {
  // The window is not in controls_, yet a press on its own background drags it.
  if (control == this) return ControlRole::Drag;
  const auto found = controls_.find(control);
  // A control that was never watched is treated as Inert.
  return found == controls_.end() ? ControlRole::Inert : found->second.role;
}

int TForm1::TagOf(QObject* control) const {
  const auto found = controls_.find(control);
  return found == controls_.end() ? -1 : found->second.tag;
}

// Returns nullptr only for a value outside the enumeration.
IndicatorCircle* TForm1::Circle(Indicator indicator) const {
  switch (indicator) {
    case Indicator::Dcd: return dcd;
    case Indicator::Rx: return rx;
    case Indicator::Tx: return tx;
    case Indicator::Dtr: return dtr;
    case Indicator::Gnd: return gnd;
    case Indicator::Dsr: return dsr;
    case Indicator::Rts: return rts;
    case Indicator::Cts: return cts;
    case Indicator::Ri: return ri;
  }
  return nullptr;
}

PictureBox* TForm1::Picture(PictureControl control) const {
  switch (control) {
    case PictureControl::Fon: return fon;
    case PictureControl::Cars: return cars;
    case PictureControl::Optron1: return optron1;
    case PictureControl::Optron2: return optron2;
    case PictureControl::Pult: return pult;
  }
  return nullptr;
}

// ---- Window shape -------------------------------------------------------------------------

QImage TForm1::RenderWindow() {
  // The image is filled with white first, so any pixel that no widget paints stays white and
  // becomes see-through. IgnoreMask renders the whole area despite the current mask, so the new
  // mask is not clipped by the old one.
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  render(&image, QPoint(), QRegion(),
         QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  return image;
}

void TForm1::UpdateWindowShape() {
  // White is the see-through colour: it is neither drawn nor hit by the mouse, with or without
  // a compositor.
  setMask(QPixmap::fromImage(RenderWindow()).createMaskFromColor(Qt::white, Qt::MaskInColor));
}

void TForm1::CentreOnScreen() {
  // Falls back to the primary screen while the window has no screen yet. With no screen at all,
  // the window stays where it is.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  // For a 1920×1080 screen at (0, 0) and a 430×230 window, the corner goes to ((1920-430)/2,
  // (1080-230)/2) = (745, 425).
  move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// ---- Mouse ---------------------------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Only the four mouse event types are taken over; every other event reaches the control as
  // usual.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      // HandleMouse consumes each of these types, so the control itself never sees them.
      return HandleMouse(watched, event);
    default:
      return QWidget::eventFilter(watched, event);
  }
}

// Presses on the window outside any child take the same path, with the window as the control, and
// so with the Drag role.
void TForm1::mousePressEvent(QMouseEvent* event) { HandleMouse(this, event); }
void TForm1::mouseMoveEvent(QMouseEvent* event) { HandleMouse(this, event); }
void TForm1::mouseReleaseEvent(QMouseEvent* event) { HandleMouse(this, event); }
void TForm1::mouseDoubleClickEvent(QMouseEvent* event) { HandleMouse(this, event); }

bool TForm1::HandleMouse(QObject* control, QEvent* event) {
  // The cast is valid because eventFilter and the four mouse handlers pass only mouse events.
  auto* mouse = static_cast<QMouseEvent*>(event);
  const ControlRole role = RoleOf(control);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Each press of a double click counts as a press.
      if (role == ControlRole::Toggle) {
        // Labels and circles go to separate handlers, but both toggle by the tag of the control.
        if (qobject_cast<QLabel*>(control) != nullptr)
          Label15MouseDown(static_cast<QWidget*>(control));
        else
          rtsMouseDown(static_cast<QWidget*>(control));
      } else if (role == ControlRole::Drag) {
        // The port dialog answers the left button's double click only, as the platform's
        // double-click event does.
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
            (control == Image3 || control == this))
          FormDblClick();
        // Every press on a drag control, both presses of a double click included, records a new
        // drag anchor.
        fonMouseDown(mouse);
      }
      return true;
    case QEvent::MouseMove:
      if (role == ControlRole::Drag) fonMouseMove(mouse);
      return true;
    case QEvent::MouseButtonRelease:
      // The menu opens on a right-button release over any control, whatever its role.
      if (mouse->button() == Qt::RightButton) pm->popup(mouse->globalPosition().toPoint());
      return true;
    default:
      return false;
  }
}

// Replaces the method and move starter chosen at construction; the next press uses them.
void TForm1::SetDragMethod(DragMethod method, StartSystemMove startSystemMove) {
  dragMethod_ = method;
  startSystemMove_ = std::move(startSystemMove);
}

void TForm1::fonMouseDown(QMouseEvent* event) {
  // A new press clears both flags, so the compositor is asked at most once per press.
  systemMoveAsked_ = systemMoveRefused_ = false;
  // The anchor, kept in the emulator's state, holds the window corner and the pointer position at
  // the press.
  DragAnchor& anchor = emulator_->State().Drag;
  const QPoint pointer = event->globalPosition().toPoint();
  anchor = DragAnchor{x(), y(), pointer.x(), pointer.y()};
}

void TForm1::fonMouseMove(QMouseEvent* event) {
  // Only a drag with the left button alone counts: no other button held, and no Shift, Ctrl or
  // Alt.
  if (event->buttons() != Qt::LeftButton) return;
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return;
  if (dragMethod_ == DragMethod::AskCompositor && !systemMoveRefused_) {
    // Once per press: the compositor follows the pointer from here until the button is released.
    if (!systemMoveAsked_) {
      systemMoveAsked_ = true;
      // If the compositor refuses, systemMoveRefused_ is set and the rest of this press moves the
      // window by hand.
      systemMoveRefused_ = !startSystemMove_();
    }
    if (!systemMoveRefused_) return;
  }
  const DragAnchor& anchor = emulator_->State().Drag;
  const QPoint pointer = event->globalPosition().toPoint();
  // The window moves by the pointer's travel since the press. With an anchor of window (100, 50)
  // and pointer (300, 200), a pointer now at (310, 195) puts the window at (110, 45).
  move(anchor.windowLeft + pointer.x() - anchor.pointerX, anchor.windowTop + pointer.y() - anchor.pointerY);
}

void TForm1::rtsMouseDown(QWidget* circle) {
  const int tag = TagOf(circle);
  // The tag is read at once, on the UI thread; the toggle itself runs inside RunUiHandler.
  emulator_->RunUiHandler([this, tag] { ToggleTaggedOutput(*emulator_, tag); });
}

void TForm1::Label15MouseDown(QWidget* label) {
  const int tag = TagOf(label);
  emulator_->RunUiHandler([this, tag] { ToggleTaggedOutput(*emulator_, tag); });
}

void TForm1::FormDblClick() {
  // Choosing the port is up to the emulator; the window only passes the double click on.
  emulator_->RunUiHandler([this] { emulator_->SelectPort(); });
}

// ---- Menu, tray, life cycle ----------------------------------------------------------------

void TForm1::About1Click() {
  emulator_->RunUiHandler([this] { pacedTray_.ShowBalloon(AboutBalloonText(), emulator_text::kBalloonTitle); });
}

void TForm1::Close1Click() {
  emulator_->RunUiHandler([this] {
    // The icon is removed before closing; closeEvent removes it again, which covers every other
    // way of closing.
    TrayIconSet(TrayAction::Remove);
    close();
  });
}

void TForm1::SetJournal(Journal* journal) {
  journal_ = journal;
  // A null journal detaches the emulator's events and disables the timeline item.
  emulator_->SetEvents(journal);
  Timeline1->setEnabled(journal != nullptr);
}

void TForm1::Timeline1Click() {
  if (journal_ == nullptr) return;
  // The timeline window is made on the first click, as a child of this window, and reused after
  // that.
  if (timeline_ == nullptr) timeline_ = new TimelineWindow(*journal_, this);
  timeline_->show();
  timeline_->raise();
  timeline_->activateWindow();
}

void TForm1::TrayNotify(int code) {
  emulator_->RunUiHandler([this, code] {
    switch (code) {
      // A left press and a left double click both toggle visibility, and the middle button closes
      // the program.
      case tray_code::kLeftDown:
      case tray_code::kLeftDoubleClick:
        ToggleWindowVisible();
        break;
      case tray_code::kRightUp:
        pm->popup(QCursor::pos());
        break;
      case tray_code::kMiddleDown:
        close();
        break;
      default:
        break;
    }
  });
}

void TForm1::ToggleWindowVisible() {
  // Whether the window is hidden is tracked in the emulator's state rather than read from the
  // window.
  bool& hidden = emulator_->State().WindowHidden;
  hidden = !hidden;
  if (hidden) {
    hide();
    return;
  }
  show();
  raise();
  activateWindow();
}

void TForm1::CloseForSystem() {
  // Set first, so that any box asked for from now on is written to standard error instead of
  // opening.
  endRequested_ = true;
  // Boxes and dialogs open now would hold the close up: they end as if cancelled.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // reject ends the dialog's exec as cancelled, so the code that waits on it can go on toward
    // the close.
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible()) dialog->reject();
  }
  close();
}

void TForm1::FormCreate() { emulator_->FormCreate(); }

void TForm1::FormDestroy() {
  // Runs only once, whether from the destructor or from an earlier call.
  if (destroyed_) return;
  destroyed_ = true;
  emulator_->FormDestroy();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Every way of closing takes the icon away; closing is never refused.
  TrayIconSet(TrayAction::Remove);
  closed_ = true;
  event->accept();
  // Ends the application's event loop with status 0, whichever way the window was closed.
  QCoreApplication::exit(0);
}

// ---- EmulatorView --------------------------------------------------------------------------

void TForm1::EnableDoubleBuffering() {}  // Qt paints every widget through a back buffer

void TForm1::SetIndicatorColour(Indicator indicator, Colour colour) {
  // The colour's three components are used as the RGB components of the circle's fill.
  Circle(indicator)->SetFill(QColor(colour.red, colour.green, colour.blue));
}

void TForm1::LoadPicture(PictureControl control, const std::string& relativePath) {
  // Throws before changing anything.
  Picture(control)->SetPicture(LoadBitmapFile(LocatePicture(relativePath, PictureSearchDirectories()).toStdString()));
  // The mask follows the new picture, so its white areas become see-through at once.
  UpdateWindowShape();
}

void TForm1::SetTxHint(const std::string& hint) {
  // Called at every transmission tick, from the transmission's thread.
  txHint_.Set(hint);
}

void TForm1::PaintNowAndWait(int milliseconds) {
  // repaint paints at once, so the change is on screen before the sleep blocks the calling thread
  // for the given time.
  repaint();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---- OperatorPrompts -----------------------------------------------------------------------

void TForm1::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (endRequested_) {  // nobody is left to answer a box
    // The text goes to standard error, with the program title and the caption in front.
    std::cerr << ProgramTitleText() << ": " << caption << ": " << text << std::endl;
    return;
  }
  // Only Information gets an icon; any other MessageIcon shows none.
  QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                  Utf8(caption), Utf8(text), QMessageBox::Ok);
  KeepLinesWhole(box);
  box.exec();
}

void TForm1::ShowErrorBox(const std::string& text) {
  if (endRequested_) {
    // Error text goes to standard error with the program title in front, as the box would show it
    // in its caption.
    std::cerr << ProgramTitleText() << ": " << text << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::Critical, Utf8(ProgramTitleText()), Utf8(text), QMessageBox::Ok);
  KeepLinesWhole(box);
  box.exec();
}

std::string TForm1::InputQuery(const std::string& caption, const std::string& prompt,
                               const std::string& initial) {
  // The ports this machine has are offered below the field; any name may still be typed.
  // Ports this user may not open say so, with the remedy.
  std::vector<PortSuggestion> ports = FindSerialPorts(*udev_);
  // Ports this user may not open are marked before the dialog lists them.
  MarkPortsWithoutAccess(ports);
  // The dialog's result is returned as it is; what a cancel gives back is up to
  // RunLineInputDialog.
  return RunLineInputDialog(caption, prompt, initial, nullptr, ports);
}
