#include <windows.h>

#include <cstdio>

#include "starting_console.h"

namespace {
bool Missing(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}
}  // namespace

void UseStartingConsole() {
  // Which streams the starter left unset, asked before joining: only those go to the console.
  const bool input = Missing(STD_INPUT_HANDLE);
  const bool output = Missing(STD_OUTPUT_HANDLE);
  const bool error = Missing(STD_ERROR_HANDLE);
  if (!input && !output && !error) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // not started from a console
  if (input) std::freopen("CONIN$", "r", stdin);
  if (output) std::freopen("CONOUT$", "w", stdout);
  if (error) std::freopen("CONOUT$", "w", stderr);
}
