#pragma once
// udev played by the test: a list of ttys, device nodes (and links) that resolve to them, and a
// monitor whose descriptor becomes readable when the test emits an event. Breaking the monitor
// hangs its descriptor up, as a failing netlink socket would.
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/udev_system.h"

// A tty of a USB serial adapter as the kernel lays it out: no ID_* properties (no udev daemon).
inline UdevTty UsbTty(const std::string& name, const std::string& serial, const std::string& usbPort,
                      const std::string& product = "FT232R USB UART", const std::string& maker = "FTDI") {
  UdevTty tty;
  tty.sysName = name;
  tty.devNode = "/dev/" + name;
  tty.usbSysName = usbPort;
  tty.usbInterface = "1.0";
  tty.usbVendorId = "0403";
  tty.usbProductId = "6001";
  tty.usbSerial = serial;
  tty.usbProduct = product;
  tty.usbManufacturer = maker;
  return tty;
}

class FakeUdevSystem : public UdevSystem {
 public:
  struct Shared {
    std::mutex mutex;
    std::vector<UdevTty> ttys;
    std::deque<std::optional<UdevTtyEvent>> events;
    int pipe[2] = {-1, -1};
    int received = 0;  // Receive() calls: one per wake-up of the watch
    bool failMonitor = false;
    int monitors = 0;
  };

  explicit FakeUdevSystem(std::shared_ptr<Shared> shared = std::make_shared<Shared>()) : s_(std::move(shared)) {}

  std::vector<UdevTty> ListTtys() override {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->ttys;
  }
  std::optional<UdevTty> TtyOfNode(const std::string& path) override {
    std::lock_guard<std::mutex> lock(s_->mutex);
    for (const UdevTty& tty : s_->ttys) {
      if (tty.devNode == path) return tty;
      for (const std::string& link : tty.links)
        if (link == path) return tty;
    }
    return std::nullopt;
  }
  std::unique_ptr<UdevTtyMonitor> MonitorTtys() override {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->failMonitor) throw std::runtime_error("udev monitor (kernel): Protocol not supported");
    if (s_->pipe[0] >= 0) close(s_->pipe[0]);
    if (s_->pipe[1] >= 0) close(s_->pipe[1]);
    if (pipe2(s_->pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    ++s_->monitors;
    return std::make_unique<Monitor>(s_);
  }

  // The kernel adds or removes a tty: the list changes and the monitor reports it.
  void Add(const UdevTty& tty) {
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      s_->ttys.push_back(tty);
    }
    Emit(UdevTtyEvent{"add", tty});
  }
  void Remove(const std::string& name) {
    UdevTtyEvent event{"remove", {}};
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      for (auto it = s_->ttys.begin(); it != s_->ttys.end(); ++it) {
        if (it->sysName != name) continue;
        event.tty.sysName = it->sysName;
        event.tty.devNode = it->devNode;
        s_->ttys.erase(it);
        break;
      }
    }
    Emit(event);
  }
  // A uevent of another subsystem: the monitor wakes, Receive() gives nothing.
  void EmitOther() { Emit(std::nullopt); }
  void BreakMonitor() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    close(s_->pipe[1]);
    s_->pipe[1] = -1;
  }
  int Received() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->received;
  }
  std::shared_ptr<Shared> State() { return s_; }

 private:
  void Emit(std::optional<UdevTtyEvent> event) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (s_->pipe[1] < 0) return;  // nobody monitors
    s_->events.push_back(std::move(event));
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(s_->pipe[1], &byte, 1);
  }

  class Monitor : public UdevTtyMonitor {
   public:
    explicit Monitor(std::shared_ptr<Shared> s) : s_(std::move(s)), fd_(s_->pipe[0]) {}
    int Fd() const override { return fd_; }
    std::optional<UdevTtyEvent> Receive() override {
      std::lock_guard<std::mutex> lock(s_->mutex);
      ++s_->received;
      char byte;
      if (read(fd_, &byte, 1) != 1 || s_->events.empty()) return std::nullopt;
      std::optional<UdevTtyEvent> event = std::move(s_->events.front());
      s_->events.pop_front();
      return event;
    }

   private:
    std::shared_ptr<Shared> s_;
    int fd_;
  };

  std::shared_ptr<Shared> s_;
};
