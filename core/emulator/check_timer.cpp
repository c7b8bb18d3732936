// When the 100 ms check timer runs: only while the automation has something to time (a press
// being held, or a closing press still due in a cycle), so that an idle emulator sleeps.
//
// The timer is never stopped while it has work, so the ticks of a cycle keep their 100 ms grid.
// A press that finds it stopped starts it again, and its ticks then count from the press: the
// release still comes at the first tick after more than the interval has passed. A tick that
// finds nothing left to time stops it.
#include "emulator/emulator.h"

namespace {
constexpr int kCheckTimerIntervalMs = 100;
}

bool Emulator::CheckTimerHasWork() const { return state_.Cycle.HasWork(); }

void Emulator::StartCheckTimer() {
  platform_.checkTimer.Start(kCheckTimerIntervalMs, [this] {
    OnCheckTimer();
    if (!CheckTimerHasWork()) StopCheckTimer();
  });
  state_.CheckTimerRunning = true;
}

void Emulator::StopCheckTimer() {
  if (!state_.CheckTimerRunning) return;
  platform_.checkTimer.Stop();
  state_.CheckTimerRunning = false;
}

void Emulator::WakeCheckTimerForWork() {
  if (!state_.CheckTimerRunning && CheckTimerHasWork()) StartCheckTimer();
}
