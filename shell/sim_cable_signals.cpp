/*
 * Lets SIGUSR1 and SIGUSR2 pull and plug in the simulated cable through a self-pipe: the signal
 * handler writes one byte, and a QSocketNotifier on the pipe's read end makes the event loop read
 * the bytes and call SimulatedCable in their order.
 */
#include "sim_cable_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sim/simulated_cable.h"

namespace {
// The handler only writes which signal came; the event loop acts on it.
int cablePipe[2] = {-1, -1};

extern "C" void OnCableSignal(int signal) {
  // errno is saved and restored so the interrupted code does not see the errno left by write.
  const int savedErrno = errno;
  const char byte = signal == SIGUSR1 ? 'p' : 'i';
  [[maybe_unused]] const ssize_t written = ::write(cablePipe[1], &byte, 1);
  errno = savedErrno;
}
}  // namespace

void ControlSimulatedCableBySignals(QObject* owner) {
  const char* enabled = std::getenv("BARRIER_SIM_CABLE_SIGNALS");
  // A pipe already made means the control is set up; a second call does nothing.
  if (enabled == nullptr || std::strcmp(enabled, "1") != 0 || cablePipe[0] >= 0) return;
  if (::pipe2(cablePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(cablePipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char bytes[16];
    ssize_t n;
    while ((n = ::read(cablePipe[0], bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == 'p')
          SimulatedCable::Instance().Pull();
        else
          SimulatedCable::Instance().PlugIn();
      }
    }
  });
  struct sigaction action {};
  action.sa_handler = OnCableSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGUSR1, SIGUSR2}) ::sigaction(signal, &action, nullptr);
}
