#include "serial/create_serial_port.h"

#include "serial/com_port.h"

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster& poster) { return std::make_unique<ComPort>(poster); }
