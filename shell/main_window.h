#pragma once
// The main window: a frameless, see-through schematic of the test wiring. It draws what the core
// asks (EmulatorView), asks the operator (OperatorPrompts) and forwards mouse, menu and tray
// events to the core, one call each. It holds no emulator logic and makes none of the program's
// services: App (app.h) makes them and attaches the emulator to the window.
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/emulator_view.h"
#include "base/latest_text_post.h"
#include "ports/port_discovery.h"
#include "emulator/operator_prompts.h"
#include "qt_ui_poster.h"
#include "to_tray.h"
#include "emulator/tray_icon.h"
#include "window_platform.h"

class IndicatorCircle;
class PictureBox;
class QLabel;
class QMenu;
class QAction;
class Wire;
class Journal;
class TimelineWindow;

// What the picture file shows, in words for assistive technology; null for a file not the
// program's own.
const char* PictureStateText(const std::string& relativePath);

// The four lines of the About balloon.
std::string AboutBalloonText();

// `text` with an invisible word joiner on each side of every hyphen and slash inside a word, so
// that a wrapping box breaks its lines at spaces only ("RS-232/USB" stays whole).
QString GlueHyphensAndSlashes(const QString& text);

// What a press on a control does.
enum class ControlRole { Drag, Toggle, Inert };

// Where a drag began: the window's top-left corner and the pointer, in screen coordinates.
struct DragAnchor {
  int windowLeft = 0, windowTop = 0;
  int pointerX = 0, pointerY = 0;
};

// The outputs a press on the connector switches.
enum class OutputPin { Rts, Dtr, Tx };

class MainWindow : public QWidget, public EmulatorView, public OperatorPrompts {
 public:
  MainWindow();
  ~MainWindow() override;

  static constexpr int kClientWidth = 436;
  static constexpr int kClientHeight = 232;

  // What the window forwards to: the emulator, and the icon the About balloon comes from. Set
  // once, before the first event; not owned.
  void Attach(Emulator& emulator, TrayIcon& balloons);
  // The ports the port dialog offers below its field; none until set.
  void SetPortLister(std::function<std::vector<PortSuggestion>()> listPorts);
  // Why this user could not open the port of a typed name (empty when nothing stands in the way).
  void SetPortNote(std::function<std::string(const std::string&)> noteFor) { portNote_ = std::move(noteFor); }
  // The journal the timeline shows; without one the timeline's menu item is disabled. Not owned.
  void SetJournal(Journal* journal);
  TimelineWindow* Timeline() const { return timeline_; }

  // The window's menu at the window (the menu key, Shift+F10): below the pin that has the focus,
  // else at the window's top-left corner.
  void OpenMenuAtWindow();
  // The output a key stands for: its pin number or its line's initial (3 or T, 4 or D, 7 or R).
  static std::optional<OutputPin> OutputForKey(int key);

  // Handlers: each forwards one event to the core.
  void OnDragPress(QMouseEvent* event);  // a press anywhere but on an output or a wire
  void OnDragMove(QMouseEvent* event);
  void OnOutputPinPressed(QWidget* control);  // a circle of an output or its pin number
  void OnOutputKey(OutputPin pin);
  void OnConnectorDoubleClicked();
  void OnAboutChosen();
  void OnCloseChosen();
  void OnTimelineChosen();
  // What the endurance item does; without one the item is disabled.
  void SetEnduranceHandler(std::function<void()> onChosen);
  // The endurance run's line, shown after the timeline's counters (empty: none).
  void SetRunLine(const QString& line);
  void OnTrayActivated(TrayEvent event);
  // Hides or shows the window; without a tray host the window stays shown (nothing would bring
  // it back).
  void ToggleWindowVisible();
  // Another start on this program's settings file asked for the window (single_instance.h): shown
  // (out of the tray too), raised and activated; during start-up, before the window first shows,
  // the box that is up comes forward instead. A box open over the window stays on top of it.
  void BringForward();
  // The tray host came or went (TraySetHostListener): a window hidden to a tray that has gone
  // shows itself again.
  void OnTrayHostChanged(bool present);
  // The system asks the program to end (a termination signal): open boxes are closed, and from
  // now on errors go to standard error (and so to the system's journal) instead of a box that
  // would wait for an operator.
  void CloseForSystem();

  // How a drag moves the window (chosen from the platform; tests set it).
  void SetDragMethod(DragMethod method, StartSystemMove startSystemMove);
  DragMethod Drag() const { return dragMethod_; }
  // Set by each press that may start a drag.
  const DragAnchor& Anchor() const { return dragAnchor_; }
  // Hidden to the tray by the operator (a click on the icon), not merely not shown yet.
  bool HiddenToTray() const { return hiddenToTray_; }

  // Places the window at the centre of its screen.
  void CentreOnScreen();
  // Places the window for the `index`th of the programs running side by side (lane_slot.h): the
  // first at the centre, the next beside it.
  void PlaceForLane(int index);
  // The lane's name (the settings file's, where one was given) for the titles below.
  void SetLaneLabel(const QString& label) { laneLabel_ = label; }
  // `title` followed by the lane and the port, once the settings have named it: what the window
  // (the task switcher) and the timeline are called.
  QString WithLane(const QString& title) const;
  // Gives the window and the timeline their titles for the port now.
  void ShowLaneInTitles();
  // Recomputes the window shape from the non-white pixels of a render of the window.
  void UpdateWindowShape();
  // While held and hidden (the start-up), the shape is recomputed once, when the hold ends or the
  // window shows, not at every picture loaded: each is a render of the whole window.
  void HoldWindowShape(bool hold);
  // A render of the window as it looks, white included, regardless of its shape.
  QImage RenderWindow();
  bool Closed() const { return closed_; }

  // EmulatorView
  void SetIndicatorColour(Indicator indicator, Colour colour) override;
  void LoadPicture(PictureControl control, const std::string& relativePath) override;
  void SetTxHint(const std::string& hint) override;
  void PaintNowAndWait(int milliseconds) override;
  bool EndRequested() const override { return endRequested_; }
  void ShowPortAway(const std::string& portName, bool away) override;

  // OperatorPrompts
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void ShowErrorBox(const std::string& text) override;
  std::optional<std::string> AskLine(const std::string& caption, const std::string& prompt,
                                     const std::string& initial) override;

  IndicatorCircle* Circle(Indicator indicator) const;
  PictureBox* Picture(PictureControl control) const;
  ControlRole RoleOf(QObject* control) const;

  // The schematic's parts, named by what they show.
  PictureBox *connectorPicture, *barrierPicture, *carPicture, *remoteOptocouplerPicture,
      *beamOptocouplerPicture, *remoteControlPicture;
  // The connector's pins as circles, lit while their line is on.
  IndicatorCircle *dcdPin, *rxPin, *txPin, *dtrPin, *gndPin, *dsrPin, *rtsPin, *ctsPin, *riPin;
  // The lines' names above their pins, and the pins' numbers on them.
  QLabel *dcdLabel, *rxLabel, *txLabel, *dtrLabel, *dsrLabel, *rtsLabel, *ctsLabel, *riLabel;
  QLabel *dcdPinNumber, *rxPinNumber, *txPinNumber, *dtrPinNumber, *gndPinNumber, *dsrPinNumber,
      *rtsPinNumber, *ctsPinNumber, *riPinNumber;
  QLabel *beamSensorHeading, *remoteControlHeading;
  // The wires between the connector, the optocouplers, the remote control and the barrier.
  Wire *groundBarWire, *groundBarInnerWire, *groundDropWire, *dtrToOptocouplerWire,
      *groundToOptocouplerWire, *dtrRiserWire, *rtsToOptocouplerWire, *dsrDropWire,
      *dsrToOptocouplerWire, *photocellLowerWire, *photocellUpperWire, *remoteButtonLowerWire,
      *remoteButtonUpperWire;
  QMenu* popupMenu;
  QAction *aboutAction, *separatorBelowAbout, *closeAction, *separatorBelowClose, *timelineAction, *choosePortAction;
  QAction* enduranceAction;  // "Endurance run...": starts a run, or stops the one running (checked)

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  QLabel* AddLabel(const char* text, int left, int top, bool grey, const char* hint = nullptr);
  void Watch(QWidget* control, ControlRole role, OutputPin output = OutputPin::Rts);
  bool HandleMouse(QObject* control, QEvent* event);

  struct ControlInfo {
    ControlRole role;
    OutputPin output;  // for ControlRole::Toggle
  };
  std::map<QObject*, ControlInfo> controls_;

  Emulator* emulator_ = nullptr;
  TrayIcon* balloons_ = nullptr;
  std::function<std::vector<PortSuggestion>()> listPorts_;
  std::function<std::string(const std::string&)> portNote_;
  QtUiPoster poster_;
  LatestTextPost txHint_;  // the packet hint, set from the transmission's thread
  DragMethod dragMethod_;
  StartSystemMove startSystemMove_;
  bool systemMoveAsked_ = false;    // during this press
  bool systemMoveRefused_ = false;  // during this press: the window moves itself
  DragAnchor dragAnchor_;
  bool hiddenToTray_ = false;
  Journal* journal_ = nullptr;
  TimelineWindow* timeline_ = nullptr;
  QString laneLabel_;
  QString runLine_;
  bool closed_ = false;
  bool shapeHeld_ = false, shapeStale_ = false;
  bool endRequested_ = false;  // the system asked the program to end: boxes go to standard error
};
