#pragma once
// A journal's history filled the way a long flood fills it, for the benches that weigh the
// history and the timeline over it: a network port that floods (a received-data record for most
// events), the lines it toggles now and then, and an automatic cycle every few thousand records,
// its port lost and back with the error shown. The records are spaced `stepUs` apart on a clock
// that the bench steps; afterwards the clock runs on in real time from the last record.
#include <chrono>
#include <cstdint>
#include <string>

#include "journal/journal.h"

class BenchJournalClock : public JournalClock {
 public:
  static constexpr std::int64_t kStartUs = 1'000'000'000;
  static constexpr std::int64_t kWallMinusMonoUs = 1'765'000'000'000'000;

  std::int64_t MonotonicUs() override {
    if (!live_) return steppedUs_;
    return steppedUs_ + std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - liveFrom_).count();
  }
  std::int64_t WallUs() override { return MonotonicUs() + kWallMinusMonoUs; }
  void Step(std::int64_t us) { steppedUs_ += us; }
  // From now on the clock follows real time, starting at the last stepped time.
  void GoLive() {
    live_ = true;
    liveFrom_ = std::chrono::steady_clock::now();
  }

 private:
  std::int64_t steppedUs_ = kStartUs;
  bool live_ = false;
  std::chrono::steady_clock::time_point liveFrom_;
};

// Records `count` events into `journal` (each event may add a cycle record or two beside it).
// `withTexts`: every event names its port (a lost and back storm), as a flood of texts would.
inline void FillLikeAFlood(Journal& journal, BenchJournalClock& clock, std::size_t count, std::int64_t stepUs,
                           bool withTexts = false) {
  const std::string port = "rfc2217://127.0.0.1:40001";
  const std::string error = "Ошибка функции ClearCommError. Устройство не готово (rfc2217://127.0.0.1:40001)";
  for (std::size_t i = 0; i < count; ++i) {
    clock.Step(stepUs);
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
