#pragma once
// The program's services and how they meet: the main window, the tray icon, the timers, the
// system's ports (system_ports.h), the serial port factory, and the emulator made over them. The
// window draws and forwards events; everything it forwards to is made here. main() makes one App;
// the window tests make one over a temporary folder.
#include <functional>
#include <memory>
#include <string>

#include "emulator/emulator.h"
#include "main_window.h"
#include "emulator/paced_tray_icon.h"
#include "qt_ui_poster.h"
#include "qt_ui_timer.h"
#include "serial/device_return.h"
#include "base/tick_clock.h"
#include "timer/thread_periodic_timer_service.h"
#include "suffixed_tip_tray.h"
#include "to_tray.h"
#include "unattended_prompts.h"

#include <QTimer>

class Journal;
class EnduranceControl;

class App {
 public:
  // `settingsPath` names the settings file (BuildSettingsPath in the program).
  explicit App(std::function<std::string()> settingsPath);
  // Runs Shutdown if nothing has, then takes the tray icon away.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  MainWindow& Window() { return window_; }
  Emulator& Core() { return *emulator_; }

  // The journal the emulator reports to and the timeline shows. Set before Start; not owned.
  void SetJournal(Journal* journal);

  // The lane this program drives, where several run side by side: the settings file's name, shown
  // in the window's and the timeline's titles and in the tray tip. Set before Start.
  void SetLaneLabel(const QString& label);

  // No start-up box, no chooser, boxes as balloons, and a port that fails to open tried again
  // every few seconds until it opens (--unattended). Set before Start.
  void SetUnattended(bool on) { prompts_.SetUnattended(on); }

  // The core's start-up (tray icon, start-up box, settings, timer, port), before the window is
  // shown; and its shutdown, once, after the window has closed. A running endurance run is
  // stopped first and its report written.
  void Start();
  void Shutdown();

  // An endurance run of `cycles` cycles (0: until stopped) with the pause of the settings
  // (--endurance N). Needs the journal.
  void StartEndurance(std::int64_t cycles);
  EnduranceControl* Endurance() { return endurance_.get(); }

 private:
  MainWindow window_;  // first made, last gone: the services below post to it and draw on it
  QtUiPoster poster_;
  QtUiTimer checkTimer_;
  SteadyTickClock clock_;
  ThreadPeriodicTimerService timerService_;  // the transmission's ticks run on its threads
  ShellTrayIcon tray_;
  PacedTrayIcon pacedTray_;  // what the core and the menu show balloons through
  SuffixedTipTray tipTray_{pacedTray_};   // the core's: the endurance run's line after the tip
  UnattendedPrompts prompts_{window_, pacedTray_};
  QTimer portRetry_;  // unattended: a port that failed to open is tried again
  std::unique_ptr<EnduranceControl> endurance_;
  std::string settingsFolder_;
  std::shared_ptr<DeviceReturnSource> returns_;  // devices that come back are opened again
  std::unique_ptr<Emulator> emulator_;
  Journal* journal_ = nullptr;  // not owned; told of its notices while set
  bool shutDown_ = false;
};
