#pragma once
// Why a port could not be opened, in words the operator can act on. The box that says a port is
// busy or missing stays one message for every failure; these lines go beneath it: the port's
// system name, what stands in the way (no permission, no such device, in use and by whom, not a
// serial device) with the remedy where there is one, and the system's own words.
#include <string>

#include "base/errors.h"

std::string OpenFailureDetails(const std::string& portName, const SystemCause& cause);
