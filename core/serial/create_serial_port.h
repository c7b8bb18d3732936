#pragma once
// The program's serial port object: opens "SIM" as the simulated barrier and every other name as
// a tty (or a network port for "rfc2217://HOST:PORT"), hands line events to the UI thread through
// `poster`, and brings a lost network port back by itself.
#include <memory>

#include "serial/serial_port.h"
#include "ui_poster.h"

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster& poster);
