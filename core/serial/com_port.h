#pragma once
// The serial port object over one SerialDevice: keeps the name and line settings while closed,
// opens the device, runs the thread that watches line events and hands them to the UI thread in
// batches, and keeps the receive buffer.
//
// After an unplug (the device is hung up for good) every request fails with the layer's text
// and a close fails at its first step, leaving the port open as the program expects. So that
// the program can recover, such a failed close still releases the dead device (which lets the
// kernel give the adapter's name to it again when it is plugged back in); the next close then
// completes, and an open after it reaches the adapter again.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/event_hand_over.h"
#include "serial/receive_buffer.h"
#include "serial/serial_device.h"
#include "serial/serial_port.h"
#include "ui_poster.h"

class ComPort final : public SerialPort {
 public:
  using DeviceOpener = std::function<std::unique_ptr<SerialDevice>(const std::string&, const LineSettings&)>;

  explicit ComPort(UiPoster& poster, DeviceOpener openDevice = OpenSerialDevice);
  // Releases everything without throwing and without running any more handlers.
  ~ComPort() override;
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  // Stored; applied at the next open.
  void SetLineSettings(const LineSettings& settings) override;
  void SetPortName(const std::string& name) override;
  std::string PortName() const override;
  void SetEventHandlers(SerialEventHandlers handlers) override;

  void Open() override;  // nothing when already open
  bool IsOpen() const override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  // May be called from another thread than the UI thread; a close waits for it.
  void Write(const std::string& bytes) override;
  std::string ReadText(std::size_t count) override;
  void Close() override;
  std::string TakeOpenNotice() override;

 private:
  void StartWatching();
  void StopWatching();
  void ReleaseDevice();
  void WatchEvents(SerialDevice* device, std::shared_ptr<EventHandOver> handOver);
  SerialEventHandlers CurrentHandlers() const;

  UiPoster& poster_;
  const DeviceOpener openDevice_;
  std::string name_;
  LineSettings settings_;
  mutable std::mutex handlersMutex_;
  SerialEventHandlers handlers_;

  std::atomic<bool> open_{false};
  bool closing_ = false;
  std::mutex deviceMutex_;  // held by Write, and by whoever replaces device_
  std::unique_ptr<SerialDevice> device_;
  std::shared_ptr<EventHandOver> handOver_;
  std::thread watcher_;
  ReceiveBuffer received_;
  std::string openNotice_;
};
