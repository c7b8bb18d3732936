// Device rights on Windows: a COM port is not a node with an owner and permission bits; whether
// it may be opened shows only when it is opened (ERROR_ACCESS_DENIED: in use). So no port is ever
// reported as denied for lack of rights.
#include "ports/device_node_access.h"

std::optional<DeviceNodeOwnership> DeniedDeviceNode(const std::string&) { return std::nullopt; }
