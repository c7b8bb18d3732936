#pragma once
// The one question port access asks of the operating system: may this user read and write a
// device node, and if rights forbid it, whose is it. Asked without opening the node (opening a
// tty raises its DTR and RTS lines). The POSIX answer is in ports/posix/.
#include <optional>
#include <string>

// Who owns a device node and with which permission bits (the low twelve bits of the mode).
struct DeviceNodeOwnership {
  std::string owner;
  std::string group;
  unsigned mode = 0;
};

// The node's ownership when this user may not both read and write `devicePath` for lack of
// rights; none when it may, when it does not exist (a missing port, not a permission problem) or
// when it fails for a reason rights would not mend.
std::optional<DeviceNodeOwnership> DeniedDeviceNode(const std::string& devicePath);
