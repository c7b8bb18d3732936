#pragma once
// Runs an endurance run on the emulator: at each tick (every 100 ms while the run lasts) it
// reads the journal's new records into the run, and when the run wants the next cycle, the
// emulator's cycle is at rest and the port is open and present, it presses the remote as the
// operator's opening click does. Keeps the statistics for the report. Everything on the UI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "endurance/endurance_report.h"
#include "endurance/endurance_run.h"
#include "endurance/endurance_stats.h"
#include "journal/journal.h"

class EnduranceDriver {
 public:
  struct Hooks {
    std::function<void(const CycleMeasure&)> failed;      // a cycle failed (now)
    std::function<void(const CycleMeasure&)> cycleEnded;  // a cycle ended, with its verdict
    std::function<void()> over;                           // the run ended by itself
  };

  EnduranceDriver(Emulator& emulator, Journal& journal, EnduranceOptions options, Hooks hooks);

  // Begins: the lines as the journal knows them, the first cycle at the next tick.
  void Start();
  void Tick();
  // Ends the run (a cycle in progress is ended as stopped); `why` goes into the report.
  void Stop(const std::string& why);
  bool Running() const { return run_.Running(); }

  const EnduranceRun& Run() const { return run_; }
  const EnduranceStats& Stats() const { return stats_; }
  // The report's data as of now; the stats it points to live as long as this driver.
  EnduranceReportData Report() const;
  // "cycles 12 done, 1 failed; open 3012 ms, close 2998 ms": for the tray tip and the timeline.
  std::string StatusText() const;
  std::int64_t StartWallUs() const { return startWallUs_; }

 private:
  void FeedNewRecords();
  bool EmulatorAtRest() const;
  std::uint64_t LastSeq() const { return cursor_; }

  Emulator& emulator_;
  Journal& journal_;
  Hooks hooks_;
  EnduranceRun run_;
  EnduranceStats stats_;
  std::uint64_t cursor_ = 0;  // the next history index to read (its seq is cursor_ + 1)
  std::vector<JournalRecord> batch_;
  std::int64_t startWallUs_ = 0, endWallUs_ = 0;
  std::string endedBecause_;
  std::optional<CycleMeasure> last_;  // the last cycle ended
};
