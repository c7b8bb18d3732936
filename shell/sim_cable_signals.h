#pragma once
// A control for tests of the simulated barrier's cable (see sim/simulated_cable.h): only when the
// environment has BARRIER_SIM_CABLE_SIGNALS=1, SIGUSR1 pulls the cable out and SIGUSR2 plugs it
// back in. Without that variable nothing changes: the signals keep their default action.
class QObject;

void ControlSimulatedCableBySignals(QObject* owner);
