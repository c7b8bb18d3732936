#include "serial/com_port.h"

#include <system_error>
#include <utility>

#include "serial/line_event_batch.h"

ComPort::ComPort(UiPoster& poster, DeviceOpener openDevice, std::shared_ptr<DeviceReturnSource> returns)
    : poster_(poster), openDevice_(std::move(openDevice)), returns_(std::move(returns)) {}

ComPort::~ComPort() {
  returnWatch_.reset();  // no more word from the watch
  if (watcher_.joinable()) {
    handOver_->Discard();
    {
      std::lock_guard<std::mutex> lock(deviceMutex_);
      if (device_) device_->InterruptWait();
    }
    watcher_.join();
  }
  // Closing the device drops DTR and RTS.
}

void ComPort::SetLineSettings(const LineSettings& settings) { settings_ = settings; }

void ComPort::SetPortName(const std::string& name) {
  if (open_) throw SerialError(serial_text::kPortWhileOpen);
  name_ = name;
}

std::string ComPort::PortName() const { return name_; }

void ComPort::SetEventHandlers(SerialEventHandlers handlers) {
  std::lock_guard<std::mutex> lock(handlersMutex_);
  handlers_ = std::move(handlers);
}

SerialEventHandlers ComPort::CurrentHandlers() const {
  std::lock_guard<std::mutex> lock(handlersMutex_);
  return handlers_;
}

bool ComPort::IsOpen() const { return open_; }
bool ComPort::IsAway() const { return away_; }

void ComPort::Open() {
  if (open_) return;
  // openDevice_ throws the layer's text.
  if (!TakeDevice(openDevice_(name_, settings_))) throw SerialError(serial_text::kSetupComm);
  IdentifyDevice(name_);
  away_ = false;
  open_ = true;
}

bool ComPort::TakeDevice(std::unique_ptr<SerialDevice> device) {
  received_.Clear();
  openNotice_ = device->TakeNotice();
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    device_ = std::move(device);
  }
  try {
    StartWatching();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    device_.reset();  // released: no thread watches it
    return false;
  }
  return true;
}

void ComPort::IdentifyDevice(const std::string& name) {
  // Taken while the device is surely present, so that it can be recognised after a loss.
  identity_ = DeviceIdentity{};
  if (!returns_) return;
  try {
    if (std::optional<DeviceIdentity> identity = returns_->Identify(name)) identity_ = *identity;
  } catch (const std::exception&) {
    // Unknown: the port works, it just will not come back by itself.
  }
}

void ComPort::StartWatching() {
  handOver_ = EventHandOver::Create(poster_);
  watcher_ = std::thread(&ComPort::WatchEvents, this, device_.get(), handOver_);
}

void ComPort::WatchEvents(SerialDevice* device, std::shared_ptr<EventHandOver> handOver) {
  bool gone = false;
  while (!handOver->StopRequested()) {
    const unsigned events = device->WaitForEvents();
    if (events == kEventNone) {  // interrupted: a stop was requested, or a request found it gone
      if (device->IsHungUp()) {
        gone = true;
        break;
      }
      continue;
    }
    bool failed = (events & kEventError) != 0;
    LineEventBatch batch = BatchFromDeviceEvents(events);
    if (events & kEventRxChar) {
      try {
        // Read even when the buffer is full (the excess is dropped), or the bytes would keep
        // waking this thread.
        batch.receiveBufferNearlyFull = received_.Append(device->Read(kReceiveBufferSize));
      } catch (const SerialError&) {
        failed = true;
      }
    }
    if (batch.HasLineChange()) {
      try {
        batch.status = device->GetModemStatus();
      } catch (const SerialError&) {
        batch.statusReadFailed = true;
      }
    }
    if (!batch.Empty()) {
      // Waits until the UI thread has run the batch: events meanwhile gather in the device and
      // come as the next batch.
      handOver->HandOver([batch, handlers = CurrentHandlers()] { RunLineEventBatch(batch, handlers); });
    }
    if (failed) {  // nothing more will come from this device
      gone = device->IsHungUp();
      break;
    }
  }
  if (gone && !handOver->StopRequested()) {
    ReleaseLostDevice();
    handOver->HandOver([this] { OnDeviceLost(); });
  }
  handOver->ThreadEnded();
}

void ComPort::ReleaseLostDevice() {
  // Here on the port's own thread, at once: while the dead descriptor stays open the kernel
  // cannot give the returning adapter its old name.
  std::unique_ptr<SerialDevice> dead;
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);  // waits for a write in progress
    dead = std::move(device_);
  }
  dead.reset();
  away_ = true;  // and released
}

void ComPort::OnDeviceLost() {
  // UI thread. A close that runs this while it waits for the thread wants no message.
  if (closing_ || !open_) return;
  returnWatchFailed_ = false;
  const SerialEventHandlers handlers = CurrentHandlers();
  try {
    if (handlers.portLost) handlers.portLost();  // first: starting the watch may take a moment
  } catch (...) {
    // The program's handler reports nothing to the layer.
  }
  if (open_ && away_) StartReturnWatch();  // unless the handler closed the port
}

template <typename Work>
void ComPort::PostIfAlive(Work work) {
  std::weak_ptr<char> alive = alive_;
  poster_.Post([alive, work = std::move(work)] {
    if (alive.lock()) work();
  });
}

void ComPort::StartReturnWatch() {
  if (!returns_ || !identity_.Known()) return;  // stays away until the operator picks a port
  ReturnCallbacks callbacks;
  // The watch calls from its own thread; the port acts on the UI thread. A call that comes
  // late, after the port is gone, only posts a closure that does nothing.
  UiPoster& poster = poster_;
  std::weak_ptr<char> alive = alive_;
  callbacks.mayBeBack = [this, &poster, alive](const std::string& openName) {
    poster.Post([this, alive, openName] {
      if (alive.lock()) OnMayBeBack(openName);
    });
  };
  callbacks.watchFailed = [this, &poster, alive](const std::string& reason) {
    poster.Post([this, alive, reason] {
      if (alive.lock()) OnReturnWatchFailed(reason);
    });
  };
  try {
    returnWatch_ = returns_->WatchForReturn(identity_, std::move(callbacks));
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    PostIfAlive([this, reason] { OnReturnWatchFailed(reason); });
  }
}

void ComPort::OnReturnWatchFailed(const std::string& reason) {
  if (!away_ || !open_ || returnWatchFailed_) return;
  returnWatchFailed_ = true;
  const SerialEventHandlers handlers = CurrentHandlers();
  try {
    if (handlers.returnWatchFailed) handlers.returnWatchFailed(reason);
  } catch (...) {
  }
}

void ComPort::OnMayBeBack(const std::string& openName) {
  if (!open_ || !away_ || closing_) return;  // already back, or closed meanwhile
  StopWatching();                            // the lost device's thread has ended: join it
  std::unique_ptr<SerialDevice> device;
  try {
    device = openDevice_(openName, settings_);
  } catch (const std::exception&) {
    return;  // not usable yet (or taken by someone else): wait for the next word of the watch
  }
  if (!TakeDevice(std::move(device))) return;
  returnWatch_.reset();
  IdentifyDevice(openName);
  away_ = false;
  const SerialEventHandlers handlers = CurrentHandlers();
  try {
    if (handlers.portBack) handlers.portBack();
  } catch (...) {
  }
}

void ComPort::StopWatching() {
  if (!watcher_.joinable()) return;
  handOver_->RequestStop();
  {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (device_) device_->InterruptWait();  // none once the thread released a lost device
  }
  // Batches handed over until the thread ends are still handled, such as the DSR change that
  // the close's own RTS drop causes.
  handOver_->RunUntilThreadEnded();
  watcher_.join();
  handOver_.reset();  // closures still queued for the UI thread now do nothing
}

void ComPort::ReleaseDevice() {
  StopWatching();
  std::lock_guard<std::mutex> lock(deviceMutex_);  // waits for a write in progress
  device_.reset();
}

void ComPort::RethrowAsGoneIfGone(const SerialError& error) {
  // A request found the device gone before the port's thread did: let the thread see it now, and
  // tell the caller that the loss, not the request, failed. (deviceMutex_ held.)
  if (!device_ || !device_->IsHungUp()) return;
  device_->InterruptWait();
  throw DeviceGoneError(error.what(), error.Cause());
}

void ComPort::ThrowIfClosedOrAway(const char* text) const {
  // (deviceMutex_ held.) Open without a device: the port's thread released one that had gone.
  if (!open_) throw SerialError(text);
  if (!device_) throw DeviceGoneError(text);
}

void ComPort::SetDtr(bool on) {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  ThrowIfClosedOrAway(serial_text::kEscapeCommFunction);
  try {
    device_->SetDtr(on);
  } catch (const SerialError& e) {
    RethrowAsGoneIfGone(e);
    throw;
  }
}

void ComPort::SetRts(bool on) {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  ThrowIfClosedOrAway(serial_text::kEscapeCommFunction);
  try {
    device_->SetRts(on);
  } catch (const SerialError& e) {
    RethrowAsGoneIfGone(e);
    throw;
  }
}

void ComPort::Write(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  ThrowIfClosedOrAway(serial_text::kWrite);
  try {
    device_->Write(bytes);
  } catch (const SerialError& e) {
    RethrowAsGoneIfGone(e);
    throw;
  }
}

std::string ComPort::ReadText(std::size_t count) {
  if (!open_) throw SerialError(serial_text::kRead);
  return received_.Take(count);
}

ModemStatus ComPort::ReadInputLines() {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  ThrowIfClosedOrAway(serial_text::kGetCommModemStatus);
  try {
    return device_->GetModemStatus();
  } catch (const SerialError& e) {
    RethrowAsGoneIfGone(e);
    throw;
  }
}

void ComPort::Close() {
  if (!open_ || closing_) return;  // closing_: a close called from a handler the close runs
  closing_ = true;
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clearClosing{closing_};

  returnWatch_.reset();
  bool present = false;
  {
    // The port's thread releases a device that has gone, under this lock, at any moment.
    std::lock_guard<std::mutex> lock(deviceMutex_);
    present = device_ != nullptr;
  }
  if (present) {
    try {
      SetDtr(false);  // each throws when the device has gone meanwhile
      SetRts(false);
      std::lock_guard<std::mutex> lock(deviceMutex_);
      if (device_) device_->Purge();
    } catch (const SerialError&) {
      bool gone = false;
      {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        gone = device_ == nullptr || device_->IsHungUp();
      }
      // A device that has just gone has no lines left to drop: the close is done. Any other
      // failure leaves the port open, as a failing close does.
      if (!gone) throw;
    }
  }
  received_.Clear();
  ReleaseDevice();  // also joins the thread of a device lost earlier
  away_ = false;
  open_ = false;
}

std::string ComPort::TakeOpenNotice() {
  std::string notice;
  notice.swap(openNotice_);
  return notice;
}
