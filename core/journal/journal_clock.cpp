/*
 * Reads std::chrono's steady and system clocks as whole microseconds since each clock's epoch,
 * truncating any finer part.
 */
#include "journal/journal_clock.h"

#include <chrono>

namespace {
template <typename Clock>
std::int64_t MicrosecondsOf() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t SystemJournalClock::MonotonicUs() { return MicrosecondsOf<std::chrono::steady_clock>(); }
std::int64_t SystemJournalClock::WallUs() { return MicrosecondsOf<std::chrono::system_clock>(); }
