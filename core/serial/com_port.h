#pragma once
// The serial port object over one SerialDevice: keeps the name and line settings while closed,
// opens the device, runs the thread that watches line events and hands them to the UI thread in
// batches, and keeps the receive buffer.
//
// When the device goes away (a USB adapter pulled out: the device reports that it is hung up),
// the port releases it at once and waits, "away", for the same device to come back, then opens
// it again by itself; see serial/device_return.h. Without a return source (or for a device it
// cannot identify) the port stays away until it is closed. Requests while away, and requests that
// find the device gone before the port's thread has noticed, fail with DeviceGoneError (the
// layer's texts) and touch nothing; a close while away (or one whose steps fail because the device
// has just gone) completes, so that an open after it reaches the adapter again.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/ui_poster.h"
#include "serial/device_return.h"
#include "serial/event_hand_over.h"
#include "serial/receive_buffer.h"
#include "serial/serial_device.h"
#include "serial/serial_port.h"

class ComPort final : public SerialPort {
 public:
  using DeviceOpener = std::function<std::unique_ptr<SerialDevice>(const std::string&, const LineSettings&)>;

  // `openDevice`: how a port name becomes a device (OpenSerialDevice in the program, from
  // ports/, which knows every device kind). `returns`: how lost devices are recognised when they
  // come back; none: never re-opened.
  explicit ComPort(UiPoster& poster, DeviceOpener openDevice, std::shared_ptr<DeviceReturnSource> returns = nullptr);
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
  bool IsAway() const override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  // May be called from another thread than the UI thread; a close waits for it.
  void Write(const std::string& bytes) override;
  std::string ReadText(std::size_t count) override;
  ModemStatus ReadInputLines() override;
  void Close() override;
  std::string TakeOpenNotice() override;

  // Which device the port reached at its last open (or re-open); empty when unknown.
  DeviceIdentity Identity() const { return identity_; }

 private:
  // Puts a freshly opened device under the port and starts its thread; false (the device then
  // released) when the thread cannot start.
  bool TakeDevice(std::unique_ptr<SerialDevice> device);
  void StartWatching();
  void StopWatching();
  void ReleaseDevice();
  void WatchEvents(SerialDevice* device, std::shared_ptr<EventHandOver> handOver);
  void ReleaseLostDevice();
  void RethrowAsGoneIfGone(const SerialError& error);
  void ThrowIfClosedOrAway(const char* text) const;
  void IdentifyDevice(const std::string& name);
  void OnDeviceLost();
  void StartReturnWatch();
  void OnMayBeBack(const std::string& openName);
  void OnReturnWatchFailed(const std::string& reason);
  template <typename Work>
  void PostIfAlive(Work work);
  SerialEventHandlers CurrentHandlers() const;

  UiPoster& poster_;
  const DeviceOpener openDevice_;
  std::string name_;
  LineSettings settings_;
  mutable std::mutex handlersMutex_;
  SerialEventHandlers handlers_;

  const std::shared_ptr<DeviceReturnSource> returns_;
  std::atomic<bool> open_{false};
  std::atomic<bool> away_{false};
  bool returnWatchFailed_ = false;  // reported once per loss
  DeviceIdentity identity_;
  std::unique_ptr<DeviceReturnWatch> returnWatch_;
  // Closures posted by the return watch hold a weak reference: they do nothing once the port is gone.
  const std::shared_ptr<char> alive_ = std::make_shared<char>();
  bool closing_ = false;
  std::mutex deviceMutex_;  // held by Write, and by whoever replaces device_
  std::unique_ptr<SerialDevice> device_;
  std::shared_ptr<EventHandOver> handOver_;
  std::thread watcher_;
  ReceiveBuffer received_;
  std::string openNotice_;
};
