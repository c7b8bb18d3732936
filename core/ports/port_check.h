#pragma once
// The self-check's look at serial ports (barrier-emulator --diagnose): what opening each answers,
// and the line events one port shows while it is watched. Over any way of opening a device, so
// that what the report says is tested with fake devices.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/serial_device.h"

using DeviceOpener = std::function<std::unique_ptr<SerialDevice>(const std::string& portName)>;

// One line: "opens; CTS off, DSR on, RI off, DCD off", "opens, data only: <the device's notice>",
// or "does not open: <the layer's text> (<the system's cause>)".
std::string DescribeOpening(const DeviceOpener& open, const std::string& portName);

// The lines' states: "CTS off, DSR on, RI off, DCD off".
std::string DescribeLines(const ModemStatus& lines);

// Watches `device` for `duration`: one line for each batch of events, "+1.2 s: DSR; CTS off, DSR
// on, RI off, DCD off" (the time from `elapsed`), "+2.0 s: 3 bytes received", ending with a line
// that says when the device failed. The watch ends at once on a failure. Ends the wait itself once
// `duration` has passed (InterruptWait from a thread of its own).
std::vector<std::string> WatchLineEvents(SerialDevice& device, std::chrono::milliseconds duration,
                                         const std::function<std::chrono::milliseconds()>& elapsed);
