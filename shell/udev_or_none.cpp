/*
 * Picks the udev backend: LibudevSystem when its constructor succeeds, otherwise NoUdev, which
 * lists no ttys, finds none by node and throws when asked to monitor.
 */
#include "udev_or_none.h"

#include <stdexcept>

#include "libudev_system.h"

namespace {

class NoUdev final : public UdevSystem {
 public:
  std::vector<UdevTty> ListTtys() override { return {}; }
  std::optional<UdevTty> TtyOfNode(const std::string&) override { return std::nullopt; }
  std::unique_ptr<UdevTtyMonitor> MonitorTtys() override { throw std::runtime_error("нет udev"); }
};

}  // namespace

std::shared_ptr<UdevSystem> UdevOrNone() {
  try {
    return std::make_shared<LibudevSystem>();
  } catch (const std::exception&) {
    return std::make_shared<NoUdev>();
  }
}

// Null for NoUdev, since the cast succeeds only for a LibudevSystem.
std::shared_ptr<UdevSystem> UdevIfReal(const std::shared_ptr<UdevSystem>& udev) {
  return std::dynamic_pointer_cast<LibudevSystem>(udev);
}
