/*
 * Converts a device's event bits into a batch, then runs a batch against the attached handlers.
 * Each change handler gets the line state read along with the batch.
 */
#include "serial/line_event_batch.h"

LineEventBatch BatchFromDeviceEvents(unsigned deviceEvents) {
  LineEventBatch batch;
  batch.ring = (deviceEvents & kEventRing) != 0;
  batch.ctsChanged = (deviceEvents & kEventCts) != 0;
  batch.dsrChanged = (deviceEvents & kEventDsr) != 0;
  batch.dcdChanged = (deviceEvents & kEventDcd) != 0;
  return batch;
}

namespace {

// Does nothing when the event did not happen. A failed status read throws only at the first change
// that did happen. The catch in RunLineEventBatch then ends the batch: a ring has already run, but
// the later changes and the nearly-full handler do not.
void RunChange(bool happened, bool state, const LineEventBatch& batch, const std::function<void(bool)>& handler) {
  if (!happened) return;
  if (batch.statusReadFailed) throw SerialError(serial_text::kGetCommModemStatus);
  if (handler) handler(state);
}

}  // namespace

void RunLineEventBatch(const LineEventBatch& batch, const SerialEventHandlers& handlers) {
  try {
    if (batch.ring && handlers.ring) handlers.ring();
    RunChange(batch.ctsChanged, batch.status.cts, batch, handlers.ctsChanged);
    RunChange(batch.dsrChanged, batch.status.dsr, batch, handlers.dsrChanged);
    RunChange(batch.dcdChanged, batch.status.dcd, batch, handlers.dcdChanged);
    if (batch.receiveBufferNearlyFull && handlers.receiveBufferNearlyFull) handlers.receiveBufferNearlyFull();
  } catch (...) {
    // Ends the batch; the handlers still due do not run.
  }
}
