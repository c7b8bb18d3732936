#pragma once
// Opens the TCP connection to a network serial port within a time limit, so that a name that
// does not resolve, a host that does not answer or a refusing server cannot freeze the caller.
#include <chrono>

#include "errors.h"
#include "serial/network/network_port_name.h"

// A connected, non-blocking socket with keep-alive and no send delay; -1 when the host does not
// resolve, refuses, or does not answer within `limit` (resolving and connecting together), and
// then `cause` (when given) says what the system said: the resolver's code, or the errno of the
// last address tried (none when the limit ran out first).
// Connects only to the addresses of the host given, and never listens.
int ConnectWithin(const NetworkPortAddress& address, std::chrono::milliseconds limit, SystemCause* cause = nullptr);
