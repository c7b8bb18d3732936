#pragma once
// The main window: a frameless, see-through schematic of the test wiring. It shows what the core
// asks (EmulatorView), asks the operator (OperatorPrompts) and turns mouse and tray events into
// calls of the core. It holds no emulator logic.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "emulator/emulator.h"
#include "emulator/emulator_view.h"
#include "serial/device_return.h"
#include "serial/udev_system.h"
#include "base/latest_text_post.h"
#include "emulator/operator_prompts.h"
#include "emulator/paced_tray_icon.h"
#include "qt_ui_poster.h"
#include "qt_ui_timer.h"
#include "base/tick_clock.h"
#include "window_platform.h"
#include "timer/thread_periodic_timer_service.h"
#include "to_tray.h"

class IndicatorCircle;
class PictureBox;
class QLabel;
class QMenu;
class QAction;
class Wire;
class Journal;
class TimelineWindow;

// The four lines of the About balloon.
std::string AboutBalloonText();

// What a press on a control does.
enum class ControlRole { Drag, Toggle, Inert };

class TForm1 : public QWidget, public EmulatorView, public OperatorPrompts {
 public:
  // `settingsPath` names the settings file (beside the executable in the program).
  explicit TForm1(std::function<std::string()> settingsPath);
  ~TForm1() override;

  static constexpr int kClientWidth = 436;
  static constexpr int kClientHeight = 232;

  Emulator& Core() { return *emulator_; }
  // The journal the emulator reports to and the timeline shows; without one the timeline's menu
  // item is disabled. Set before FormCreate; not owned.
  void SetJournal(Journal* journal);
  TimelineWindow* Timeline() const { return timeline_; }

  // Handlers.
  void FormCreate();   // the core's start-up, before the window is shown
  void FormDestroy();  // the core's shutdown, once, after the window has closed
  void fonMouseDown(QMouseEvent* event);
  void fonMouseMove(QMouseEvent* event);
  void rtsMouseDown(QWidget* circle);
  void Label15MouseDown(QWidget* label);
  void FormDblClick();
  void About1Click();
  void Close1Click();
  void Timeline1Click();
  void TrayNotify(int code);
  void ToggleWindowVisible();
  // The system asks the program to end (a termination signal): open boxes are closed, and from
  // now on errors go to standard error (and so to the system's journal) instead of a box that
  // would wait for an operator.
  void CloseForSystem();

  // How a drag moves the window (chosen from the platform; tests set it).
  void SetDragMethod(DragMethod method, StartSystemMove startSystemMove);
  DragMethod Drag() const { return dragMethod_; }

  // Places the window at the centre of its screen.
  void CentreOnScreen();
  // Recomputes the window shape from the non-white pixels of a render of the window.
  void UpdateWindowShape();
  // A render of the window as it looks, white included, regardless of its shape.
  QImage RenderWindow();
  bool Closed() const { return closed_; }

  // EmulatorView
  void EnableDoubleBuffering() override;
  void SetIndicatorColour(Indicator indicator, Colour colour) override;
  void LoadPicture(PictureControl control, const std::string& relativePath) override;
  void SetTxHint(const std::string& hint) override;
  void PaintNowAndWait(int milliseconds) override;
  bool EndRequested() const override { return endRequested_; }

  // OperatorPrompts
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void ShowErrorBox(const std::string& text) override;
  std::string InputQuery(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;

  IndicatorCircle* Circle(Indicator indicator) const;
  PictureBox* Picture(PictureControl control) const;
  ControlRole RoleOf(QObject* control) const;
  int TagOf(QObject* control) const;

  // The controls, named as in the schematic.
  PictureBox *Image3, *fon, *cars, *optron2, *optron1, *pult;
  IndicatorCircle *dcd, *rx, *tx, *dtr, *gnd, *dsr, *rts, *cts, *ri;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
      *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18,
      *Label19;
  Wire *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel8, *Panel9, *Panel10,
      *Panel11, *Panel12, *Panel13;
  QMenu* pm;
  QAction *About1, *N1, *Close1, *N2, *Timeline1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  QLabel* AddLabel(const char* text, int left, int top, bool grey, const char* hint = nullptr);
  void Watch(QWidget* control, ControlRole role, int tag = -1);
  bool HandleMouse(QObject* control, QEvent* event);

  struct ControlInfo {
    ControlRole role;
    int tag;
  };
  std::map<QObject*, ControlInfo> controls_;

  QtUiPoster poster_;
  QtUiTimer checkTimer_;
  SteadyTickClock clock_;
  ThreadPeriodicTimerService timerService_;  // the transmission's ticks run on its threads
  ShellTrayIcon tray_;
  PacedTrayIcon pacedTray_;  // what the core and the menu show balloons through
  LatestTextPost txHint_;    // the packet hint, set from the transmission's thread
  std::shared_ptr<UdevSystem> udev_;  // the port list and the adapters' return
  std::shared_ptr<DeviceReturnSource> returns_;
  std::unique_ptr<Emulator> emulator_;
  DragMethod dragMethod_;
  StartSystemMove startSystemMove_;
  bool systemMoveAsked_ = false;    // during this press
  bool systemMoveRefused_ = false;  // during this press: the window moves itself
  Journal* journal_ = nullptr;
  TimelineWindow* timeline_ = nullptr;
  bool destroyed_ = false;
  bool closed_ = false;
  bool endRequested_ = false;  // the system asked the program to end: boxes go to standard error
};
