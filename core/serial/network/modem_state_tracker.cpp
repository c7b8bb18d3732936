/*
 * Keeps the last reported line state as the high-nibble bits. Each new state byte becomes event
 * bits by comparing it with that state and by reading the server's delta flags.
 */
#include "serial/network/modem_state_tracker.h"

#include "serial/network/telnet_codes.h"

using namespace com_port;

namespace {
constexpr std::uint8_t kStateBits = kModemDcd | kModemRi | kModemDsr | kModemCts;
}

void ModemStateTracker::SetBaseline(std::uint8_t modemState) { state_ = modemState & kStateBits; }

unsigned ModemStateTracker::Apply(std::uint8_t modemState) {
  const std::uint8_t now = modemState & kStateBits;
  // The XOR marks every line that differs from the last state. For example, CTS on before and off
  // now gives a CTS event even without the delta flag.
  const std::uint8_t changed = now ^ state_;
  unsigned events = kEventNone;
  if ((changed & kModemCts) || (modemState & kModemDeltaCts)) events |= kEventCts;
  if ((changed & kModemDsr) || (modemState & kModemDeltaDsr)) events |= kEventDsr;
  if ((changed & kModemDcd) || (modemState & kModemDeltaDcd)) events |= kEventDcd;
  // Some servers flag both edges of RI as "trailing": the state says which one it was.
  const bool riOff = !(now & kModemRi);
  // A ring is reported only when RI is now off and either it was on before or the server flags a
  // trailing edge. A rising RI reports nothing.
  if (riOff && ((state_ & kModemRi) || (modemState & kModemRiTrailingEdge))) events |= kEventRing;
  state_ = now;
  return events;
}

ModemStatus ModemStateTracker::Status() const {
  ModemStatus status;
  status.cts = (state_ & kModemCts) != 0;
  status.dsr = (state_ & kModemDsr) != 0;
  status.ring = (state_ & kModemRi) != 0;
  status.dcd = (state_ & kModemDcd) != 0;
  return status;
}
