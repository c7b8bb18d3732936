#pragma once
// Recording fakes of everything the emulator asks of the outside world.
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "emulator/emulator.h"

// One log of the steps of all fakes together, in the order they happened: each fake's own log
// shows only the order of its own steps. A fake appends "<fake> <step>" while its `steps` is set.
using StepLog = std::vector<std::string>;
inline void LogStep(StepLog* steps, const std::string& fake, const std::string& step) {
  if (steps) steps->push_back(fake + " " + step);
}

class FakeClock : public TickClock {
 public:
  std::uint32_t now = 0;
  std::uint32_t TickCount() override { return now; }
};

// Pictures "exist" unless named in `missing`; calls are logged in order.
class FakeView : public EmulatorView {
 public:
  std::map<Indicator, Colour> colours;
  std::map<PictureControl, std::string> pictures;
  std::set<std::string> missing;
  std::vector<std::string> log;
  std::vector<std::string> txHints;
  std::vector<int> waits;
  std::function<void()> onLoad;  // runs before each load, e.g. to advance a clock
  bool endRequested = false;      // a termination signal has come
  StepLog* steps = nullptr;

  void SetIndicatorColour(Indicator indicator, Colour colour) override {
    colours[indicator] = colour;
    Log("colour " + Name(indicator) + " " + ColourName(colour));
  }
  void LoadPicture(PictureControl control, const std::string& path) override {
    if (onLoad) onLoad();
    if (missing.count(path)) throw FileError("Cannot open file \"/run/" + path + "\". No such file or directory");
    pictures[control] = path;
    Log("picture " + path);
  }
  void SetTxHint(const std::string& hint) override { txHints.push_back(hint); }
  void PaintNowAndWait(int ms) override {
    waits.push_back(ms);
    Log("paint+wait " + std::to_string(ms));
  }
  bool EndRequested() const override { return endRequested; }
  void ShowPortAway(const std::string& name, bool away) override { Log((away ? "port away " : "port present ") + name); }

  Colour ColourOf(Indicator i) const {
    auto it = colours.find(i);
    return it == colours.end() ? kOffColour : it->second;
  }
  static std::string Name(Indicator i) {
    static const char* names[] = {"DCD", "RX", "TX", "DTR", "GND", "DSR", "RTS", "CTS", "RI"};
    return names[static_cast<int>(i)];
  }
  static std::string ColourName(Colour c) {
    if (c == kOutputOnColour) return "lime";
    if (c == kInputOnColour) return "yellow";
    if (c == kOffColour) return "black";
    return "other";
  }

 private:
  void Log(const std::string& step) {
    log.push_back(step);
    LogStep(steps, "view", step);
  }
};

class FakePrompts : public OperatorPrompts {
 public:
  struct Message {
    std::string text, caption;
    MessageIcon icon;
  };
  std::vector<Message> messages;
  std::vector<std::string> errors;
  std::vector<std::string> queries;  // prompts shown
  std::string answer;                // what the dialog yields
  bool cancel = false;               // Cancel yields nothing
  // Answers given in turn before `answer` and `cancel` apply; nullopt is a Cancel.
  std::deque<std::optional<std::string>> script;
  std::function<void()> duringErrorBox;  // runs while the box is "open"
  std::function<void()> duringMessage;   // runs while a message box is "open"
  StepLog* steps = nullptr;

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
    LogStep(steps, "prompts", "message " + caption);
    if (duringMessage) duringMessage();
  }
  void ShowErrorBox(const std::string& text) override {
    errors.push_back(text);
    LogStep(steps, "prompts", "error " + text);
    if (duringErrorBox) duringErrorBox();
  }
  std::optional<std::string> AskLine(const std::string&, const std::string& prompt, const std::string&) override {
    queries.push_back(prompt);
    if (!script.empty()) {
      std::optional<std::string> next = script.front();
      script.pop_front();
      return next;
    }
    if (cancel) return std::nullopt;
    return answer;
  }
};

class FakeTray : public TrayIcon {
 public:
  std::vector<std::string> log;
  std::vector<std::pair<std::string, std::string>> balloons;
  StepLog* steps = nullptr;
  void Add(const std::string& tip) override { Log("add " + tip); }
  void Remove() override { Log("remove"); }
  void SetTip(const std::string& tip) override { Log("tip " + tip); }
  void ShowBalloon(const std::string& text, const std::string& title) override { balloons.push_back({text, title}); }

 private:
  void Log(const std::string& step) {
    log.push_back(step);
    LogStep(steps, "tray", step);
  }
};

class FakeUiTimer : public UiTimer {
 public:
  int interval = 0;
  bool running = false;
  std::function<void()> onTick;
  StepLog* steps = nullptr;
  void Start(int ms, std::function<void()> tick) override {
    LogStep(steps, "check-timer", "start " + std::to_string(ms));
    interval = ms;
    running = true;
    onTick = std::move(tick);
  }
  void Stop() override {
    LogStep(steps, "check-timer", "stop");
    running = false;
  }
  // Like the real UI timer, never ticks while its own handler runs (a box opened inside a tick
  // gets no ticks), only after it has returned.
  void Fire() {
    if (!running || inTick_) return;
    inTick_ = true;
    onTick();
    inTick_ = false;
  }

 private:
  bool inTick_ = false;
};

// Work posted to the UI thread waits until the test runs it, as the event loop would.
class FakePoster : public UiPoster {
 public:
  std::vector<std::function<void()>> queue;
  void Post(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void RunAll() {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.erase(queue.begin());
      work();
    }
  }
};

// Timers tick only when the test says so, on the test's thread.
class FakeTimerService : public PeriodicTimerService {
 public:
  std::map<PeriodicTimerId, std::pair<std::int32_t, std::function<void()>>> timers;
  std::vector<std::int32_t> startedPeriods;
  PeriodicTimerId nextId = 1;
  int stops = 0;

  PeriodicTimerId StartPeriodic(std::int32_t periodMs, std::function<void()> onTick) override {
    startedPeriods.push_back(periodMs);
    if (periodMs <= 0 || periodMs > kMaxPeriodMs) return 0;
    timers[nextId] = {periodMs, std::move(onTick)};
    return nextId++;
  }
  void Stop(PeriodicTimerId id) override {
    ++stops;
    timers.erase(id);
  }
  bool Running() const { return !timers.empty(); }
  void FireAll() {
    auto copy = timers;
    for (auto& t : copy) t.second.second();
  }
};

// A port whose open, line requests and data the test scripts. Logs every request.
class FakeSerialPort : public SerialPort {
 public:
  struct Script {
    std::set<std::string> openableNames = {"COM3", "SIM"};
    SystemCause openFailureCause;  // what the system said when an open fails
    bool failSetLines = false;  // even while open, e.g. an unplugged adapter
    bool failClose = false;
    bool failWrite = false;
    std::string received;       // bytes waiting for ReadText
    std::vector<std::string> log;
    std::vector<std::string> written;
    SerialEventHandlers handlers;
    int created = 0;
    bool dtr = false, rts = false;
    bool away = false;              // the device went away (see Unplug/Replug)
    // The device has gone but the port has not noticed yet (a pull that lands between a check
    // and a request): requests fail as on a device that is gone, IsAway() still says false.
    bool gone = false;
    ModemStatus inputs;             // what ReadInputLines gives
    std::function<void()> onWrite;  // runs inside Write, on the caller's thread
    StepLog* steps = nullptr;
    void Log(const std::string& step) {
      log.push_back(step);
      LogStep(steps, "port", step);
    }

    // The device is pulled out / comes back, as the port object reports it.
    void Unplug() {
      away = true;
      gone = false;
      dtr = rts = false;
      Log("lost");
      if (handlers.portLost) handlers.portLost();
    }
    void Replug() {
      away = false;
      dtr = rts = true;  // the re-open raises both, as any open does
      Log("back");
      if (handlers.portBack) handlers.portBack();
    }
  };
  explicit FakeSerialPort(std::shared_ptr<Script> script) : s_(std::move(script)) { ++s_->created; }

  void SetLineSettings(const LineSettings& ls) override {
    s_->Log("settings " + std::to_string(ls.baudRate) + " " + std::to_string(ls.byteSize));
  }
  void SetPortName(const std::string& name) override {
    if (open_) throw SerialError(serial_text::kPortWhileOpen);
    name_ = name;
    s_->Log("name " + name);
  }
  std::string PortName() const override { return name_; }
  void SetEventHandlers(SerialEventHandlers h) override { s_->handlers = std::move(h); }
  void Open() override {
    s_->Log("open " + name_);
    if (!s_->openableNames.count(name_)) throw SerialError(serial_text::kMissingPort, s_->openFailureCause);
    open_ = true;
    s_->dtr = s_->rts = true;
  }
  bool IsOpen() const override { return open_; }
  bool IsAway() const override { return open_ && s_->away; }
  ModemStatus ReadInputLines() override {
    s_->Log("read inputs");
    if (!open_) throw SerialError(serial_text::kGetCommModemStatus);
    if (s_->away || s_->gone) throw DeviceGoneError(serial_text::kGetCommModemStatus);
    return s_->inputs;
  }
  void SetDtr(bool on) override { SetLine("dtr", on, s_->dtr); }
  void SetRts(bool on) override { SetLine("rts", on, s_->rts); }
  void Write(const std::string& bytes) override {
    if (open_ && (s_->away || s_->gone)) throw DeviceGoneError(serial_text::kWrite);
    if (!open_ || s_->failWrite) throw SerialError(serial_text::kWrite);
    if (s_->onWrite) s_->onWrite();
    s_->written.push_back(bytes);
  }
  std::string ReadText(std::size_t count) override {
    if (!open_) throw SerialError(serial_text::kRead);
    std::string out = s_->received.substr(0, count);
    s_->received.erase(0, out.size());
    return out;
  }
  void Close() override {
    if (!open_) return;
    s_->Log("close");
    if (s_->failClose) throw SerialError(serial_text::kEscapeCommFunction);
    s_->dtr = s_->rts = false;
    s_->away = false;
    open_ = false;
  }

 private:
  void SetLine(const char* name, bool on, bool& line) {
    s_->Log(std::string(name) + (on ? " on" : " off"));
    if (open_ && (s_->away || s_->gone))
      throw DeviceGoneError(serial_text::kEscapeCommFunction, ErrnoCause(EIO));
    if (!open_ || s_->failSetLines) throw SerialError(serial_text::kEscapeCommFunction);
    line = on;
  }
  std::shared_ptr<Script> s_;
  std::string name_;
  bool open_ = false;
};

// The emulator's events as short lines, in order: "press operator", "release automation",
// "output RTS 1", "input DSR 0", "port lost COM3", "port open_failed COM9 (...)", "error <text>".
class RecordedEvents : public EmulatorEvents {
 public:
  std::vector<std::string> lines;
  void InputChanged(ModemLine line, bool on) override { Add("input " + LineName(line) + (on ? " 1" : " 0")); }
  void OutputChanged(ModemLine line, bool on) override { Add("output " + LineName(line) + (on ? " 1" : " 0")); }
  void RemoteButton(bool pressed, Actor by) override {
    Add(std::string(pressed ? "press " : "release ") + (by == Actor::Operator ? "operator" : "automation"));
  }
  void ShownWithoutPort(ModemLine line, bool on, Actor by) override {
    Add("no port: " + LineName(line) + (on ? " 1 " : " 0 ") + (by == Actor::Operator ? "operator" : "automation"));
  }
  void PortChanged(PortEvent event, const std::string& name, const SystemCause& cause) override {
    static const char* names[] = {"opened", "open_failed", "closed", "lost", "back"};
    Add(std::string("port ") + names[static_cast<int>(event)] + " " + name + Because(cause));
  }
  void ErrorShown(const std::string& text, const SystemCause& cause) override { Add("error " + text + Because(cause)); }

  // The lines that begin with `prefix`.
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

 private:
  static std::string LineName(ModemLine line) {
    static const char* names[] = {"DTR", "RTS", "TX", "CTS", "DSR", "DCD", "RI"};
    return names[static_cast<int>(line)];
  }
  static std::string Because(const SystemCause& cause) {
    return cause.Known() ? " (" + DescribeCause(cause) + ")" : std::string();
  }
  void Add(const std::string& line) { lines.push_back(line); }
};
