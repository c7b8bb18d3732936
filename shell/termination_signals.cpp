#include "termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {
// The handler may only write to a pipe (the event loop reads it and closes the window), arm the
// alarm, and end the process.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalsSeen = 0;

void WriteToStandardError(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

extern "C" void OnTerminationSignal(int signal) {
  if (signalsSeen++ > 0) {
    WriteToStandardError("barrier-emulator: second termination signal, ending at once\n");
    ::_exit(128 + signal);
  }
  const int savedErrno = errno;
  // Whatever the close waits for (a device that hangs, a box nobody answers), the process ends.
  ::alarm(kStopLimitSeconds);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

extern "C" void OnStopLimit(int) {
  WriteToStandardError("barrier-emulator: shutdown did not finish in time, ending\n");
  ::_exit(EXIT_FAILURE);
}
}  // namespace

// A program ended by a signal leaves its event loop as after any close: main() runs the shutdown.
void CloseOnTerminationSignals(QObject* context, std::function<void()> close, std::function<void()>) {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [close = std::move(close)] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    close();
  });
  struct sigaction limit {};
  limit.sa_handler = OnStopLimit;
  sigemptyset(&limit.sa_mask);
  ::sigaction(SIGALRM, &limit, nullptr);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
