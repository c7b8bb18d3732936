#pragma once
// udev for the program: libudev, or, where it cannot be set up, a stand-in that knows no ttys
// (the port list then offers only "SIM", and adapters are not re-opened by themselves).
#include <memory>

#include "serial/udev_system.h"

std::shared_ptr<UdevSystem> UdevOrNone();
// The real one, or nothing for the stand-in.
std::shared_ptr<UdevSystem> UdevIfReal(const std::shared_ptr<UdevSystem>& udev);
