#pragma once
// A stand-in for Windows' communications calls on one COM port, under the real Windows device:
// the test sets the input lines, reads the outputs and the DCB the device set, makes a chosen call
// fail, lets bytes arrive, stalls writes, and pulls the adapter out. Every call is logged, so the
// test can check which steps ran in which order.
//
// Modelled on how the drivers behave: events of the mask are remembered until a WaitCommEvent
// collects them (so one that comes between two waits is not lost), a pending wait ends when the
// mask changes (with no events) or its cancel signal is raised (kOperationAborted), and
// SetCommState with DTR or RTS control disabled drops that line. Portable C++: it runs wherever
// the device's logic is tested.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "serial/win32/comm_system.h"

class FakeCommSystem final : public CommSystem {
 public:
  static constexpr const char* kName = "COM3";
  static constexpr const char* kPath = "\\\\.\\COM3";
  static constexpr std::chrono::seconds kHangGuard{60};
  static constexpr std::uint32_t kLineBits =
      comm_modem::kCtsOn | comm_modem::kDsrOn | comm_modem::kRingOn | comm_modem::kRlsdOn;

  // --- What the test does ---

  // The `nth` call (1: the next one) of `method` from now on fails once with `error`.
  void FailCall(const std::string& method, CommError error, int nth = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    failOnce_[method] = {calls_[method] + nth, error};
  }
  // Another program holds the port: opening it is refused.
  void HoldElsewhere(bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    heldElsewhere_ = held;
  }
  // A port without modem lines, as Wine gives one linked to a pseudo-terminal: the line calls
  // and a wait for line events fail with kNotSupported.
  void RemoveModemLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    noLines_ = true;
  }
  // A driver that reads the lines but refuses to wait for them.
  void RefuseLineWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseLineWait_ = true;
  }
  // A driver that ends every wait at once as cancelled while the port still answers, as Wine does
  // on a pseudo-terminal.
  void AbortWaitsAtOnce() {
    std::lock_guard<std::mutex> lock(mutex_);
    abortWaits_ = true;
  }
  // serial.sys gives EV_RING for the trailing edge of RI only; USB drivers may give both.
  void RingOnBothEdges(bool both) {
    std::lock_guard<std::mutex> lock(mutex_);
    ringOnBothEdges_ = both;
  }

  // Several line changes at once, in order, as the driver sees them (comm_modem bits).
  struct Change {
    std::uint32_t line;
    bool on;
  };
  void SetInputs(const std::vector<Change>& changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Change& change : changes) {
      const bool was = (inputs_ & change.line) != 0;
      if (was == change.on) continue;
      inputs_ = change.on ? (inputs_ | change.line) : (inputs_ & ~change.line);
      if (change.line == comm_modem::kRingOn) {
        if (ringOnBothEdges_ || !change.on) NoteEventLocked(comm_event::kRing);
      } else {
        NoteEventLocked(EventOf(change.line));
      }
    }
    changed_.notify_all();
  }
  // A line that goes and comes back before anyone reads it.
  void Pulse(std::uint32_t line) {
    const bool on = Inputs() & line;
    SetInputs({{line, !on}, {line, on}});
  }

  void Receive(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ += bytes;
    NoteEventLocked(comm_event::kRxChar);
    changed_.notify_all();
  }
  // A driver that hands out at most `bytes` per read.
  void LimitReads(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    readLimit_ = bytes;
  }
  // Writes wait (until the adapter is pulled or StallWrites(false)); with `timeOut` they end at
  // once as if their limit had run out.
  void StallWrites(bool stall, bool timeOut = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    stallWrites_ = stall;
    timeOutWrites_ = timeOut;
    changed_.notify_all();
  }

  // The adapter is pulled out: every call on the open handle fails with `error`; a pending wait
  // ends with it, or, with `waitEndsEmpty`, completes with no events (as some drivers do). The
  // name is gone until Replug().
  void Unplug(CommError error, bool waitEndsEmpty = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugged_ = true;
    present_ = false;
    unplugError_ = error;
    waitEndsEmpty_ = waitEndsEmpty;
    changed_.notify_all();
  }
  // Plugged in again, under `path` (Windows may give it another COM number).
  void Replug(const std::string& path = kPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = true;
    path_ = path;
  }

  // --- What the test looks at ---

  std::uint32_t Inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
  }
  bool Dtr() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dtr_;
  }
  bool Rts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rts_;
  }
  bool IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  CommLineState State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }
  CommTimeouts Timeouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }
  std::uint32_t Mask() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mask_;
  }
  std::string Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // Reads made while nothing had arrived (a driver may wait in them for a byte).
  int ReadsOfNothing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readsOfNothing_;
  }
  std::uint32_t LastWriteLimit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastWriteLimit_;
  }
  std::vector<std::uint32_t> QueueSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queueSizes_;
  }
  // One entry per call: "EscapeCommFunction SETDTR", "PurgeComm", "Close", ...; a failing call
  // adds its code ("PurgeComm failed 31"), a cancelled wait "WaitCommEvent cancelled".
  std::vector<std::string> Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  std::size_t LogSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
  }
  int Calls(const std::string& method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = calls_.find(method);
    return found == calls_.end() ? 0 : found->second;
  }
  // Waits until the device is inside WaitCommEvent with nothing left to collect or to read, so
  // that the next change can only reach it through that wait, and every byte received so far is
  // in the port's buffer.
  bool WaitUntilWaiting() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard,
                             [&] { return waiting_ > 0 && (events_ & mask_) == 0 && received_.empty(); });
  }
  // Waits until a write is held by StallWrites.
  bool WaitUntilWriteStalls() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return stalledWriters_ > 0; });
  }
  bool WaitForLogEntry(const std::string& entry) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] {
      for (const auto& e : log_)
        if (e == entry) return true;
      return false;
    });
  }

  // --- The calls ---

  CommError Open(const std::string& path, CommHandle& handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Begin("Open")) return Failed("Open", error);
    if (path != path_ || !present_) return Failed("Open", comm_error::kFileNotFound);
    if (open_ || heldElsewhere_) return Failed("Open", comm_error::kAccessDenied);
    open_ = true;
    unplugged_ = false;
    // The DCB as the driver kept it: the lines follow its DTR and RTS control at open.
    dtr_ = state_.dtrControl == comm_dcb::kDtrControlEnable;
    rts_ = state_.rtsControl == comm_dcb::kRtsControlEnable;
    events_ = 0;
    mask_ = 0;
    handle = Port();
    return comm_error::kNoError;
  }
  CommError Close(CommHandle handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Begin("Close");
    if (handle != Port() || !open_) return Failed("Close", kInvalidHandle);
    open_ = false;  // closing releases the handle even when the device has gone
    dtr_ = rts_ = false;
    received_.clear();
    changed_.notify_all();
    return comm_error::kNoError;
  }
  CommError SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("SetupComm", handle)) return Failed("SetupComm", error);
    queueSizes_ = {inQueue, outQueue};
    return comm_error::kNoError;
  }
  CommError GetCommState(CommHandle handle, CommLineState& state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("GetCommState", handle)) return Failed("GetCommState", error);
    state = state_;
    return comm_error::kNoError;
  }
  CommError SetCommState(CommHandle handle, const CommLineState& state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("SetCommState", handle)) return Failed("SetCommState", error);
    state_ = state;
    if (state.dtrControl != comm_dcb::kDtrControlHandshake) dtr_ = state.dtrControl == comm_dcb::kDtrControlEnable;
    if (state.rtsControl != comm_dcb::kRtsControlHandshake) rts_ = state.rtsControl == comm_dcb::kRtsControlEnable;
    return comm_error::kNoError;
  }
  CommError SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("SetCommTimeouts", handle)) return Failed("SetCommTimeouts", error);
    timeouts_ = timeouts;
    return comm_error::kNoError;
  }
  CommError SetCommMask(CommHandle handle, std::uint32_t events) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("SetCommMask", handle)) return Failed("SetCommMask", error);
    mask_ = events;
    events_ = 0;
    ++maskGeneration_;  // a pending wait ends with no events
    changed_.notify_all();
    return comm_error::kNoError;
  }
  CommError WaitCommEvent(CommHandle handle, CommHandle cancel, std::uint32_t& events) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (const CommError error = Check("WaitCommEvent", handle)) return Failed("WaitCommEvent", error);
    if ((mask_ & ~comm_event::kRxChar & ~comm_event::kErr) != 0 && (noLines_ || refuseLineWait_))
      return Failed("WaitCommEvent", comm_error::kNotSupported);
    if (abortWaits_) return Failed("WaitCommEvent", comm_error::kOperationAborted);
    const int generation = maskGeneration_;
    ++waiting_;
    changed_.notify_all();
    CommError result = comm_error::kNoError;
    events = 0;
    for (;;) {
      if (events_ & mask_) {
        events = events_ & mask_;
        events_ = 0;
        break;
      }
      if (generation != maskGeneration_) break;
      if (raised_.count(cancel)) {
        log_.push_back("WaitCommEvent cancelled");
        result = comm_error::kOperationAborted;
        break;
      }
      if (unplugged_) {
        if (!waitEndsEmpty_) {
          log_.push_back("WaitCommEvent failed " + std::to_string(unplugError_));
          result = unplugError_;
        }
        break;
      }
      if (changed_.wait_for(lock, kHangGuard) == std::cv_status::timeout) {
        log_.push_back("WaitCommEvent hung");
        result = kInvalidHandle;
        break;
      }
    }
    --waiting_;
    changed_.notify_all();
    return result;
  }
  CommError GetCommModemStatus(CommHandle handle, std::uint32_t& lines) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("GetCommModemStatus", handle)) return Failed("GetCommModemStatus", error);
    if (noLines_) return Failed("GetCommModemStatus", comm_error::kNotSupported);
    lines = inputs_;
    return comm_error::kNoError;
  }
  CommError EscapeCommFunction(CommHandle handle, CommEscape function) override {
    static const std::map<CommEscape, const char*> names = {{CommEscape::kSetDtr, "SETDTR"},
                                                            {CommEscape::kClrDtr, "CLRDTR"},
                                                            {CommEscape::kSetRts, "SETRTS"},
                                                            {CommEscape::kClrRts, "CLRRTS"}};
    const std::string call = std::string("EscapeCommFunction ") + names.at(function);
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("EscapeCommFunction", handle, call)) return Failed(call, error);
    if (noLines_) return Failed(call, comm_error::kNotSupported);
    if (function == CommEscape::kSetDtr || function == CommEscape::kClrDtr) dtr_ = function == CommEscape::kSetDtr;
    if (function == CommEscape::kSetRts || function == CommEscape::kClrRts) rts_ = function == CommEscape::kSetRts;
    return comm_error::kNoError;
  }
  CommError ReadFile(CommHandle handle, char* buffer, std::size_t size, std::size_t& got) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("ReadFile", handle)) return Failed("ReadFile", error);
    if (received_.empty()) ++readsOfNothing_;  // Wine's would wait for a byte
    got = std::min({size, received_.size(), readLimit_});
    received_.copy(buffer, got);
    received_.erase(0, got);
    if (received_.empty()) signalWaitsAtLastRead_ = signalWaits_;
    changed_.notify_all();
    return comm_error::kNoError;
  }
  CommError WriteFile(CommHandle handle, const char* bytes, std::size_t size, std::uint32_t limitMs,
                      std::size_t& written) override {
    std::unique_lock<std::mutex> lock(mutex_);
    written = 0;
    if (const CommError error = Check("WriteFile", handle)) return Failed("WriteFile", error);
    lastWriteLimit_ = limitMs;
    if (timeOutWrites_) return comm_error::kSemTimeout;
    ++stalledWriters_;
    changed_.notify_all();
    changed_.wait_for(lock, kHangGuard, [&] { return !stallWrites_ || unplugged_; });
    --stalledWriters_;
    if (unplugged_) {  // other calls may have been logged meanwhile: an entry of its own
      log_.push_back("WriteFile failed " + std::to_string(unplugError_));
      return unplugError_;
    }
    sent_.append(bytes, size);
    written = size;
    return comm_error::kNoError;
  }
  CommError ClearCommError(CommHandle handle, std::uint32_t& errors, std::uint32_t& inQueue) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("ClearCommError", handle)) return Failed("ClearCommError", error);
    errors = 0;
    inQueue = static_cast<std::uint32_t>(received_.size());
    return comm_error::kNoError;
  }
  CommError PurgeComm(CommHandle handle, std::uint32_t flags) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Check("PurgeComm", handle)) return Failed("PurgeComm", error);
    if (flags & comm_purge::kRxClear) received_.clear();
    return comm_error::kNoError;
  }
  CommError CreateSignal(CommHandle& signal) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const CommError error = Begin("CreateSignal")) return Failed("CreateSignal", error);
    signal = reinterpret_cast<CommHandle>(static_cast<std::uintptr_t>(++lastSignal_));
    return comm_error::kNoError;
  }
  void RaiseSignal(CommHandle signal) override {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_.insert(signal);
    changed_.notify_all();
  }
  bool WaitForSignal(CommHandle signal, std::uint32_t limitMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++signalWaits_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return raised_.count(signal) > 0; });
  }
  // Waits until the device has waited on its signal `count` times in all (polling for data).
  bool WaitForSignalWaits(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return signalWaits_ >= count; });
  }
  // Waits until every byte received has been read and the device polls again after that: the
  // bytes are in the port's buffer.
  bool WaitUntilReadAndPollingAgain() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard,
                             [&] { return received_.empty() && signalWaits_ > signalWaitsAtLastRead_; });
  }
  void CloseSignal(CommHandle signal) override {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_.erase(signal);
  }
  std::string ErrorText(CommError error) override { return TextOf(error); }

  static std::string TextOf(CommError error) { return "system error " + std::to_string(error); }

 private:
  static constexpr CommError kInvalidHandle = 6;

  static CommHandle Port() { return reinterpret_cast<CommHandle>(static_cast<std::uintptr_t>(1)); }

  static std::uint32_t EventOf(std::uint32_t line) {
    switch (line) {
      case comm_modem::kCtsOn:
        return comm_event::kCts;
      case comm_modem::kDsrOn:
        return comm_event::kDsr;
      case comm_modem::kRlsdOn:
        return comm_event::kRlsd;
      default:
        return comm_event::kRing;
    }
  }

  void NoteEventLocked(std::uint32_t event) { events_ |= event & mask_; }

  // Counts and logs the call; the error it must fail with, if any.
  CommError Begin(const std::string& method, const std::string& entry = {}) {
    ++calls_[method];
    log_.push_back(entry.empty() ? method : entry);
    changed_.notify_all();
    const auto once = failOnce_.find(method);
    if (once != failOnce_.end() && once->second.first == calls_[method]) {
      const CommError error = once->second.second;
      failOnce_.erase(once);
      return error;
    }
    return comm_error::kNoError;
  }
  CommError Check(const std::string& method, CommHandle handle, const std::string& entry = {}) {
    if (const CommError error = Begin(method, entry)) return error;
    if (handle != Port() || !open_) return kInvalidHandle;
    if (unplugged_) return unplugError_;
    return comm_error::kNoError;
  }
  CommError Failed(const std::string& call, CommError error) {
    log_.back() = call + " failed " + std::to_string(error);
    return error;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> calls_;
  std::map<std::string, std::pair<int, CommError>> failOnce_;
  std::vector<std::string> log_;
  bool present_ = true;
  std::string path_ = kPath;
  bool open_ = false;
  bool heldElsewhere_ = false;
  bool noLines_ = false;
  bool refuseLineWait_ = false;
  bool ringOnBothEdges_ = false;
  bool abortWaits_ = false;
  int signalWaits_ = 0;
  int readsOfNothing_ = 0;
  int signalWaitsAtLastRead_ = 0;
  bool unplugged_ = false;
  bool waitEndsEmpty_ = false;
  CommError unplugError_ = comm_error::kNoError;
  // The driver's DCB before this program set it: everything the device must change is wrong.
  CommLineState state_ = [] {
    CommLineState s;
    s.baudRate = 1200;
    s.byteSize = 7;
    s.parity = comm_dcb::kEvenParity;
    s.stopBits = comm_dcb::kTwoStopBits;
    s.parityCheck = true;
    s.outxCtsFlow = true;
    s.outxDsrFlow = true;
    s.dtrControl = comm_dcb::kDtrControlHandshake;
    s.rtsControl = comm_dcb::kRtsControlHandshake;
    s.dsrSensitivity = true;
    s.outX = true;
    s.inX = true;
    s.abortOnError = true;
    return s;
  }();
  CommTimeouts timeouts_;
  std::vector<std::uint32_t> queueSizes_;
  std::uint32_t mask_ = 0;
  std::uint32_t events_ = 0;  // remembered until a wait collects them
  int maskGeneration_ = 0;
  int waiting_ = 0;
  std::uint32_t inputs_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  std::string received_;
  std::size_t readLimit_ = static_cast<std::size_t>(-1);
  std::string sent_;
  bool stallWrites_ = false;
  bool timeOutWrites_ = false;
  int stalledWriters_ = 0;
  std::uint32_t lastWriteLimit_ = 0;
  std::uintptr_t lastSignal_ = 1000;
  std::set<CommHandle> raised_;
};
