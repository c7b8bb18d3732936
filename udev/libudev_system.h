#pragma once
// udev as the program sees it (serial/udev_system.h), over libudev.
#include <memory>

#include "serial/udev_system.h"

class LibudevSystem final : public UdevSystem {
 public:
  // Throws std::runtime_error when libudev cannot be set up at all.
  LibudevSystem();
  ~LibudevSystem() override;
  LibudevSystem(const LibudevSystem&) = delete;
  LibudevSystem& operator=(const LibudevSystem&) = delete;

  std::vector<UdevTty> ListTtys() override;
  std::optional<UdevTty> TtyOfNode(const std::string& path) override;
  // The daemon's "udev" source where the daemon runs (its events come once the device is ready:
  // links made, rights set), the kernel's own "kernel" source otherwise.
  std::unique_ptr<UdevTtyMonitor> MonitorTtys() override;

  // Whether the udev daemon runs here.
  static bool DaemonRuns();

 private:
  struct udev* udev_;
};
