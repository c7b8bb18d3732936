/*
 * Opens the process by number for a limited query, checks that it has not exited, and compares its
 * executable's file name with this program's own, ignoring case.
 */
#include "lock_holder.h"

#include <windows.h>

#include <QFileInfo>
#include <QString>
#include <vector>

namespace {
// With a null handle, names this program's own executable; an empty string when the name cannot be
// read.
QString ExecutableName(HANDLE process) {
  std::vector<wchar_t> path(32768);
  DWORD size = static_cast<DWORD>(path.size());
  const bool named = process == nullptr
                         ? GetModuleFileNameW(nullptr, path.data(), size) > 0
                         : QueryFullProcessImageNameW(process, 0, path.data(), &size) != 0;
  return named ? QFileInfo(QString::fromWCharArray(path.data())).fileName() : QString();
}
}  // namespace

bool ProcessRunsThisProgram(long long pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's runs; none: gone
  DWORD exitCode = 0;
  const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
  // Read while the handle is open, since it is closed before the checks below.
  const QString holder = ExecutableName(process);
  CloseHandle(process);
  if (!running) return false;
  if (holder.isEmpty()) return true;
  return holder.compare(ExecutableName(nullptr), Qt::CaseInsensitive) == 0;
}
