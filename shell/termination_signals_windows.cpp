#include <windows.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QSessionManager>
#include <atomic>
#include <cstdlib>

#include "termination_signals.h"

namespace {
// The system calls the console handler on a thread of its own: it may only post to the event loop,
// wait, and end the process.
QObject* closeContext = nullptr;
std::function<void()> closeOnRequest;
std::atomic<int> requestsSeen{0};
// What a process ended by Ctrl+C reports on Windows (STATUS_CONTROL_C_EXIT).
constexpr unsigned kEndedByControlC = 0xC000013A;

void WriteToStandardError(const char* text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(error, text, length, &written, nullptr);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  // Logging off and shutting down reach the program's windows as the session's end (below).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (requestsSeen++ > 0) {
    WriteToStandardError("barrier-emulator: second termination request, ending at once\n");
    TerminateProcess(GetCurrentProcess(), kEndedByControlC);
  }
  QMetaObject::invokeMethod(closeContext, [] { closeOnRequest(); }, Qt::QueuedConnection);
  // Whatever the close waits for (a device that hangs, a box nobody answers), the process ends; a
  // close that finishes in time ends it before this does. After a closed console the system would
  // end it anyway once this handler returns.
  Sleep(kStopLimitSeconds * 1000);
  WriteToStandardError("barrier-emulator: shutdown did not finish in time, ending\n");
  TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
  return TRUE;
}
}  // namespace

void CloseOnTerminationSignals(QObject* context, std::function<void()> close, std::function<void()> finish) {
  if (closeContext != nullptr) return;
  closeContext = context;
  closeOnRequest = close;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  QObject::connect(context, &QObject::destroyed, [] { SetConsoleCtrlHandler(OnConsoleControl, FALSE); });
  // Windows asks before the session ends (Qt: commitDataRequest) and may end the process at any
  // moment after the answer, before the event loop is back: the whole shutdown runs here.
  QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, context,
                   [close = std::move(close), finish = std::move(finish)](QSessionManager&) {
                     close();
                     finish();
                   });
}
