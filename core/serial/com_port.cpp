#include "serial/com_port.h"

#include <system_error>
#include <utility>

#include "serial/line_event_batch.h"

ComPort::ComPort(UiPoster& poster, DeviceOpener openDevice) : poster_(poster), openDevice_(std::move(openDevice)) {}

ComPort::~ComPort() {
  if (watcher_.joinable()) {
    handOver_->Discard();
    device_->InterruptWait();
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

void ComPort::Open() {
  if (open_) return;
  std::unique_ptr<SerialDevice> device = openDevice_(name_, settings_);  // throws the layer's text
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
    device_.reset();
    throw SerialError(serial_text::kSetupComm);
  }
  open_ = true;
}

void ComPort::StartWatching() {
  handOver_ = EventHandOver::Create(poster_);
  watcher_ = std::thread(&ComPort::WatchEvents, this, device_.get(), handOver_);
}

void ComPort::WatchEvents(SerialDevice* device, std::shared_ptr<EventHandOver> handOver) {
  while (!handOver->StopRequested()) {
    const unsigned events = device->WaitForEvents();
    if (events == kEventNone) continue;  // interrupted: a stop was requested
    bool failed = (events & kEventError) != 0;
    LineEventBatch batch = BatchFromDeviceEvents(events);
    if (events & kEventRxChar) {
      try {
        // Read even when the buffer is full (the excess is dropped), or the bytes would keep
        // waking this thread.
        batch.rx80Full = received_.Append(device->Read(kReceiveBufferSize));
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
    if (failed) break;  // the device has failed (unplugged): nothing more will come from it
  }
  handOver->ThreadEnded();
}

void ComPort::StopWatching() {
  if (!watcher_.joinable()) return;
  handOver_->RequestStop();
  device_->InterruptWait();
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

void ComPort::SetDtr(bool on) {
  if (!open_ || !device_) throw SerialError(serial_text::kEscapeCommFunction);
  device_->SetDtr(on);
}

void ComPort::SetRts(bool on) {
  if (!open_ || !device_) throw SerialError(serial_text::kEscapeCommFunction);
  device_->SetRts(on);
}

void ComPort::Write(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(deviceMutex_);
  if (!open_ || !device_) throw SerialError(serial_text::kWrite);
  device_->Write(bytes);
}

std::string ComPort::ReadText(std::size_t count) {
  if (!open_) throw SerialError(serial_text::kRead);
  return received_.Take(count);
}

void ComPort::Close() {
  if (!open_ || closing_) return;  // closing_: a close called from a handler the close runs
  closing_ = true;
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clearClosing{closing_};

  if (device_) {  // none left only after a failed close released a dead device
    try {
      device_->SetDtr(false);
      device_->SetRts(false);
      device_->Purge();
    } catch (const SerialError&) {
      if (device_->IsHungUp()) ReleaseDevice();  // see the header: lets the program recover
      throw;
    }
    received_.Clear();
    ReleaseDevice();
  }
  open_ = false;
}

std::string ComPort::TakeOpenNotice() {
  std::string notice;
  notice.swap(openNotice_);
  return notice;
}
