#pragma once
// One batch of line events, as the layer's thread collects it and the UI thread handles it.
#include "serial/serial_device.h"
#include "serial/serial_port.h"

struct LineEventBatch {
  bool ring = false;
  bool ctsChanged = false;
  bool dsrChanged = false;
  bool dcdChanged = false;
  bool receiveBufferNearlyFull = false;
  // The line states when the batch was collected, passed to the change handlers; when that
  // read failed, the batch ends at its first change event.
  ModemStatus status;
  bool statusReadFailed = false;

  bool HasLineChange() const { return ctsChanged || dsrChanged || dcdChanged; }
  bool Empty() const { return !ring && !HasLineChange() && !receiveBufferNearlyFull; }
};

// The ring and change events among a device's DeviceEvent bits.
LineEventBatch BatchFromDeviceEvents(unsigned deviceEvents);

// Runs the attached handlers in the order ring, CTS, DSR, DCD, 80 per cent full. An exception
// from a handler (or the failed status read) ends the batch; it is not passed on, because errors
// of line-event handlers are not shown to the operator.
void RunLineEventBatch(const LineEventBatch& batch, const SerialEventHandlers& handlers);
