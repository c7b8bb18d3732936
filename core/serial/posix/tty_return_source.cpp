/*
 * Finds which USB adapter stands behind a port name by looking its tty up through udev, and
 * watches for that adapter to be plugged back in. WatchForReturn subscribes to udev's tty monitor,
 * reports any matching tty already listed, then hands the monitor to a TtyReturnWatch. Its thread
 * polls the monitor together with an eventfd, and each "add" event whose identity matches the lost
 * one calls mayBeBack with the new device node. Destroying the watch signals the eventfd and joins
 * the thread, so no callback runs after the destructor returns.
 */
#include "serial/posix/tty_return_source.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "serial/port_names.h"

DeviceIdentity IdentityOfTty(const UdevTty& tty) {
  DeviceIdentity identity;
  // A tty that is not on USB gets a default identity with no fields filled in.
  if (!tty.IsUsb()) return identity;
  identity.kind = "tty";
  identity.openName = tty.devNode;
  // sysfs has them with or without the udev daemon; the daemon's properties only fill gaps.
  identity.vendorId = !tty.usbVendorId.empty() ? tty.usbVendorId : tty.Property("ID_VENDOR_ID");
  identity.productId = !tty.usbProductId.empty() ? tty.usbProductId : tty.Property("ID_MODEL_ID");
  identity.serial = !tty.usbSerial.empty() ? tty.usbSerial : tty.Property("ID_SERIAL_SHORT");
  identity.usbPath = tty.usbSysName;
  identity.usbInterface = tty.usbInterface;
  return identity;
}

// Simulated names, nodes that udev does not know, and identities that Known() rejects all yield
// nothing, so only accepted adapters can be watched for return.
std::optional<DeviceIdentity> TtyReturnSource::Identify(const std::string& portName) {
  if (IsSimulatedPortName(portName)) return std::nullopt;
  const std::optional<UdevTty> tty = udev_->TtyOfNode(DevicePathForPortName(portName));
  if (!tty) return std::nullopt;
  DeviceIdentity identity = IdentityOfTty(*tty);
  if (!identity.Known()) return std::nullopt;
  return identity;
}

namespace {

class TtyReturnWatch final : public DeviceReturnWatch {
 public:
  TtyReturnWatch(std::unique_ptr<UdevTtyMonitor> monitor, DeviceIdentity lost, ReturnCallbacks callbacks)
      : monitor_(std::move(monitor)), lost_(std::move(lost)), callbacks_(std::move(callbacks)) {
    // The eventfd is created before the thread starts because Run polls it from its first pass. A
    // failure throws before any thread exists, so no thread is left unjoined.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    thread_ = std::thread(&TtyReturnWatch::Run, this);
  }
  ~TtyReturnWatch() override {
    const std::uint64_t one = 1;
    // Writing one makes stopFd_ readable, which ends Run's poll. The write is retried only on
    // EINTR, so join does not wait on a thread that was never told to stop.
    while (write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(stopFd_);
  }

 private:
  void Run() {
    for (;;) {
      // No time-out: nothing runs here until the kernel reports a device or the watch stops.
      pollfd fds[] = {{monitor_->Fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        callbacks_.watchFailed(std::string("poll: ") + std::strerror(errno));
        return;
      }
      // The stop request is checked before the monitor, so a pending device event is dropped once
      // the watch is being destroyed.
      if (fds[1].revents) return;
      // A monitor failure is reported once through watchFailed and ends the thread; no later
      // returns are reported.
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        callbacks_.watchFailed("отказал монитор устройств");
        return;
      }
      if (!(fds[0].revents & POLLIN)) continue;
      const std::optional<UdevTtyEvent> event = monitor_->Receive();
      // Removals, changes and empty receives are skipped.
      if (!event || event->action != "add") continue;
      if (IsSameDevice(lost_, IdentityOfTty(event->tty))) callbacks_.mayBeBack(event->tty.devNode);
    }
  }

  std::unique_ptr<UdevTtyMonitor> monitor_;
  const DeviceIdentity lost_;
  const ReturnCallbacks callbacks_;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceReturnWatch> TtyReturnSource::WatchForReturn(const DeviceIdentity& lost,
                                                                   ReturnCallbacks callbacks) {
  std::unique_ptr<UdevTtyMonitor> monitor = udev_->MonitorTtys();  // throws: no automatic return
  // Subscribed first, then looked: an adapter that came back in between is found either way.
  for (const UdevTty& tty : udev_->ListTtys())
    if (IsSameDevice(lost, IdentityOfTty(tty))) callbacks.mayBeBack(tty.devNode);
  return std::make_unique<TtyReturnWatch>(std::move(monitor), lost, std::move(callbacks));
}
