// Where the journal lives on Windows: the user's local (not roaming) application data.
#include "base/win32/windows_text.h"
#include "journal/journal_files.h"

std::string JournalDirectory() {
  const std::string localAppData = EnvironmentVariable(L"LOCALAPPDATA");
  return localAppData.empty() ? std::string() : localAppData + "\\barrier-emulator";
}
