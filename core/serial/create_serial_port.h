#pragma once
// The program's serial port object: opens "SIM" as the simulated barrier and every other name as
// a tty, and hands line events to the UI thread through `poster`.
#include <memory>

#include "serial/serial_port.h"
#include "ui_poster.h"

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster& poster);
