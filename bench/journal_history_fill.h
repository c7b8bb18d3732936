#pragma once
// A journal's history filled the way a long flood fills it, for the benches that weigh the
// history and the timeline over it: a network port that floods (a received-data record for most
// events), the lines it toggles now and then, and an automatic cycle every few thousand records,
// its port lost and back with the error shown. The records are spaced `stepUs` apart on a clock
// that the bench steps; afterwards the clock runs on in real time from the last record.
#include <chrono>
#include <cstdint>
#include <string>

#include "fake_journal_clock.h"
#include "journal/journal.h"

// The benches' journal clock starts at 1000 s and is stepped by the filling; GoLive makes it run on
// in real time from the last record.
constexpr std::int64_t kBenchJournalStartUs = 1'000'000'000;

inline void GoLive(FakeJournalClock& clock) {
  clock.Follow([steppedUs = clock.monoUs, liveFrom = std::chrono::steady_clock::now()] {
    return steppedUs +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - liveFrom).count();
  });
}

// Records `count` events into `journal` (each event may add a cycle record or two beside it).
// `withTexts`: every event names its port (a lost and back storm), as a flood of texts would.
inline void FillLikeAFlood(Journal& journal, FakeJournalClock& clock, std::size_t count, std::int64_t stepUs,
                           bool withTexts = false) {
  const std::string port = "rfc2217://127.0.0.1:40001";
  const std::string error = "Ошибка функции ClearCommError. Устройство не готово (rfc2217://127.0.0.1:40001)";
  for (std::size_t i = 0; i < count; ++i) {
    clock.Advance(stepUs);
    if (withTexts) {
      journal.PortChanged(i % 2 ? PortEvent::Back : PortEvent::Lost, port);
      continue;
    }
    switch (i % 4096) {
      case 0: journal.OutputChanged(ModemLine::Rts, true); break;
      case 10: journal.InputChanged(ModemLine::Dsr, true); break;
      case 100: journal.RemoteButton(true, Actor::Operator); break;
      case 600: journal.RemoteButton(false, Actor::Automation); break;
      case 1500: journal.InputChanged(ModemLine::Dcd, true); break;
      case 1800: journal.InputChanged(ModemLine::Dsr, false); break;
      case 2300: journal.InputChanged(ModemLine::Dsr, true); break;
      case 3000: journal.RemoteButton(true, Actor::Automation); break;
      case 3100: journal.InputChanged(ModemLine::Dcd, false); break;
      case 3500: journal.RemoteButton(false, Actor::Automation); break;
      case 3800: journal.PortChanged(PortEvent::Lost, port); break;
      case 3801: journal.ErrorShown(error); break;
      case 3900: journal.PortChanged(PortEvent::Back, port); break;
      default:
        if (i % 64 == 0)
          journal.InputChanged(ModemLine::Cts, (i / 64) % 2 == 0);
        else
          journal.DataReceived(1638);
    }
  }
}
