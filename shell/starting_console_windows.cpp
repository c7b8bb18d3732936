#include <windows.h>

#include <QString>
#include <cstdio>

#include "starting_console.h"

namespace {
bool Missing(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

bool outputGoesNowhere = false;
}  // namespace

void UseStartingConsole() {
  // Which streams the starter left unset, asked before joining: only those go to the console.
  const bool input = Missing(STD_INPUT_HANDLE);
  const bool output = Missing(STD_OUTPUT_HANDLE);
  const bool error = Missing(STD_ERROR_HANDLE);
  // Joined even when every stream is set (the console launcher's): Ctrl+C there reaches this
  // program too.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) {  // not started from a console
    outputGoesNowhere = output;
    return;
  }
  if (input) std::freopen("CONIN$", "r", stdin);
  if (output) std::freopen("CONOUT$", "w", stdout);
  if (error) std::freopen("CONOUT$", "w", stderr);
}

void ShowWhereNothingIsPrinted(const std::string& text) {
  if (!outputGoesNowhere || text.empty()) return;
  const QString wide = QString::fromStdString(text);
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wide.utf16()), L"Barrier-emulator", MB_OK | MB_ICONINFORMATION);
}
