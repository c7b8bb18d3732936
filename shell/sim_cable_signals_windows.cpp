// Windows has no user signals: the simulated cable is pulled and plugged in by the window's own
// controls only (the tests that pull it by signals run on Linux).
#include "sim_cable_signals.h"

void ControlSimulatedCableBySignals(QObject*) {}
