// Where the journal lives on POSIX: the XDG base directory rule for state.
#include <cstdlib>
#include <string>

#include "journal/journal_files.h"

std::string JournalDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/barrier-emulator";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/barrier-emulator";
  return std::string();
}
