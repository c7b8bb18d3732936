#pragma once
// The emulator: start-up and shutdown, the port connection, the outputs and the periodic
// transmission, the input handlers and the automatic barrier cycle. The shell calls these on the
// UI thread; the transmission tick runs on the timer service's thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/tick_clock.h"
#include "base/timers.h"
#include "base/ui_poster.h"
#include "emulator/emulator_events.h"
#include "emulator/emulator_state.h"
#include "emulator/emulator_texts.h"
#include "emulator/emulator_view.h"
#include "emulator/operator_prompts.h"
#include "emulator/tray_icon.h"
#include "serial/serial_port.h"
#include "settings/settings_storage.h"

// Everything the emulator needs from the outside world.
struct EmulatorPlatform {
  EmulatorView& view;
  OperatorPrompts& prompts;
  TrayIcon& tray;
  UiTimer& checkTimer;
  PeriodicTimerService& timerService;
  TickClock& clock;
  std::function<std::unique_ptr<SerialPort>()> createPort;
  std::function<std::string()> settingsPath;  // BuildSettingsPath in the program
  UiPoster& poster;  // runs work later on the UI thread's event loop
  // The lines beneath the busy-or-missing box: the port's system name and why it could not be
  // opened, in the operator's words (ports/open_failure_details.h). None: the box alone.
  std::function<std::string(const std::string& portName, const SystemCause& cause)> explainOpenFailure;
  // Where the settings file's bytes are kept (settings/settings_storage.h); null: the file system.
  SettingsStorage* settingsStorage = nullptr;
};

class Emulator {
 public:
  explicit Emulator(EmulatorPlatform platform);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Start-up and shutdown sequences. Errors are shown in the error box; a start-up error skips
  // the remaining steps, a shutdown error skips the remaining steps (the process then ends).
  void Start();
  void Shutdown();

  // Runs one UI handler: an EmulatorError (or any std::exception) ends it and is shown in the
  // standard error box, one box at a time.
  void RunUiHandler(const std::function<void()>& handler);

  // The operations; they throw on failure. Call them through RunUiHandler from the shell.
  // One click on each output's pin: RTS (the beam sensor's power), the remote control's button
  // (DTR: a press starts the automatic cycle) and the periodic transmission (TX).
  void ToggleRts();
  void ToggleRemote();
  void ToggleTransmission();
  void SelectPort();
  void OpenPort();
  void AutoCycleTick();
  void TransmitTick();

  // Serial line-event handlers (run on the UI thread by the serial layer).
  void CtsChanged(bool state);
  void DcdChanged(bool state);
  void DsrChanged(bool state);
  void RingDetected();
  void RxBufferFull();

  // The port's device went away / the same device is back and open again / the watch for its
  // return failed. Run on the UI thread by the serial layer; also the moments a record of
  // events notes.
  void PortLost();
  void PortBack();
  void ReturnWatchFailed(const std::string& reason);

  // The observer of the run (the journal); none by default. Not owned.
  void SetEvents(EmulatorEvents* events) { events_ = events != nullptr ? events : &noEvents_; }
  EmulatorEvents& Events() { return *events_; }

  EmulatorState& State() { return state_; }
  const EmulatorState& State() const { return state_; }

 private:
  void ShowError(const std::string& text);
  SettingsList& Settings();
  SettingsStorage& SettingsStore() const {
    return platform_.settingsStorage ? *platform_.settingsStorage : FileSystemSettingsStorage();
  }
  SerialPort& Port();
  bool PortIsOpen() const;
  // Open and present: requests reach the device.
  bool PortReady() const;
  // The automation lets the remote go (the release step, or the return finishing a hold the
  // unplug cut short); false when the port's device has gone first (the loss let the button go,
  // and the return finishes the hold: see PortBack).
  bool ReleaseRemote(std::uint32_t now, CycleEvent why);
  void StopTransmissionTimer();
  // What became of a request for the remote-control line (DTR).
  enum class LineRequest {
    Reached,      // the line was set
    DisplayOnly,  // no port is open: only the display follows
    DeviceAway,   // the port's device has gone, before the request or during it: nothing happened
  };
  // The two halves of a press or release of the remote: the DTR line, and the indicator with the
  // optocoupler and remote-control pictures.
  LineRequest SetRemoteLine(bool on);
  void ShowRemote(bool pressed);
  // The barrier as the presses that reached it left it.
  void ShowBarrier();
  // Sets DTR or RTS on the port. False when the port's device has gone, whether the emulator has
  // been told yet or not, and whether the loss came before the request or during it: then nothing
  // reached the line. Throws the layer's error for any other failure (a closed port's too).
  bool DriveLine(ModemLine line, bool on);
  // RTS as now switched, to the journal.
  void RecordRts();
  // A press or release of the remote that went out: to the journal, marked when no port took it.
  void RecordRemote(bool pressed, Actor by, LineRequest line);
  // The operator switched an output that no port drives: a balloon says so, once until a port opens.
  void TellNoPortOnce();
  // The port's device is back: journalled, no longer away, the tray tip as usual.
  void MarkPortBack();
  // The tray tip for the state now (tray_tip.cpp): the lane, the port once the settings named it,
  // and whether it is away.
  std::string TrayTipText() const;
  void ShowTrayTip();
  // A press of the remote while the port is away: a balloon says why nothing happened.
  void TellRemoteNotReached();
  void ConfigurePort();
  void AttachLineHandlers();
  void OpenDiscardingErrors();
  void AfterOpenAttempt();
  void StartupSettings();
  void ShutdownSettings();
  // The keys of the settings file the program owns: what the shutdown writes back, and what each
  // operation that changes one of them saves at once (settings_save.cpp), so that a crash or a
  // kill loses no choice of the operator's.
  struct OwnedKeys {
    std::string port;
    bool rts = false, dtr = false, tx = false;
    bool operator!=(const OwnedKeys& o) const { return port != o.port || rts != o.rts || dtr != o.dtr || tx != o.tx; }
  };
  OwnedKeys CurrentOwnedKeys() const;
  // Re-reads the file (edits made meanwhile survive) and writes the owned keys into it in place,
  // every other line and byte kept; atomic. Throws FileError. Nothing is written while no list was
  // loaded: it holds nothing of the operator's.
  void WriteOwnedKeys();
  // WriteOwnedKeys for a change made while running: a failure is journalled and shown in a box
  // (posted, once until a save works again) and changes nothing else; the operation stands.
  void SaveOwnedKeys();
  // Saves the owned keys when the operation it watches over changed one of them, however the
  // operation ends (a failed line request after the change included).
  class OwnedKeysWatch;
  void OnCheckTimer();
  bool CheckTimerHasWork() const;
  void StartCheckTimer();
  void StopCheckTimer();
  void WakeCheckTimerForWork();
  void ShowTickError(const std::string& text);
  void OnTransmitTimer();

  EmulatorPlatform platform_;
  EmulatorState state_;
  // Serialises the settings list and the port between the UI thread and the transmission tick.
  // Recursive: a port close on the UI thread runs line-event handlers while it waits.
  std::recursive_mutex shared_;
  bool settingsLoaded_ = false;
  bool errorBoxOpen_ = false;
  bool rtsRecorded_ = false;   // RTS as the journal last recorded it
  bool anOpenWorked_ = false;  // a port has been opened in this run (the first switches RTS on)
  bool noPortTold_ = false;    // the no-port balloon has been shown since a port was last opened
  std::string lastTickError_;  // the automation's failure shown last, not repeated while it lasts
  std::string lastRecordedTickError_;  // ... and journalled last, once per failure
  bool tickBoxPosted_ = false;  // a box for the automation's failure waits to be opened
  std::string lastSaveFailure_;  // of a save while running, shown once until a save works
  EmulatorEvents noEvents_;
  EmulatorEvents* events_ = &noEvents_;
};
