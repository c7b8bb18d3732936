// What the open timeline window costs while nothing happens, with the journal's history at its
// bound (2^19 records after a flood), measured in this run against the same program with the
// window closed:
//   - the UI thread's CPU time over the same idle stretch with the window closed, open on a short
//     history (a thousand records), and open on the history at its bound; ratios against closed
//     (where closed used any measurable time) and of the bound against the short history;
//   - the resident memory with the window open on the history at its bound against closed.
// The window follows the present (as it opens) and is painted by Qt's offscreen platform unless
// QT_QPA_PLATFORM names another.
//
// Measured on one machine, 10 s each, with the window copying the history and counting it again at
// every follow tick: 0.166 s of UI thread at the bound (3.7 times the short history) and +105.7 MB
// on opening; drawing from the history in place and counting as records come: 0.041 s (1.1
// times the short history) and +7.9 MB, what the window costs on a thousand records too.
//
// Run:  build/bench/timeline_bench [--seconds N]   (each idle stretch N s, 10 by default)
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "journal_history_fill.h"
#include "timeline_window.h"

namespace {

double ThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// Runs the event loop for `seconds`; returns the UI thread's CPU seconds meanwhile.
double IdleCpu(double seconds) {
  const double before = ThreadCpuSeconds();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  return ThreadCpuSeconds() - before;
}

void Settle() { IdleCpu(1.0); }  // the window shows, lays out and paints the first time

std::string Ratio(double a, double b) {
  if (b < 0.0005) return "n/a (the baseline used no measurable time)";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", a / b);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(1.0, std::atof(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
      return 2;
    }
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  constexpr std::size_t kBound = 1u << 19;
  constexpr std::int64_t kStepUs = 2000;
  JournalOptions options;  // in memory: the bench weighs the window, not the disk
  options.historyLimit = kBound;
  FakeJournalClock fullClock{kBenchJournalStartUs}, shortClock{kBenchJournalStartUs};
  Journal full(options, fullClock), brief(options, shortClock);
  FillLikeAFlood(full, fullClock, kBound + kBound / 8, kStepUs);
  FillLikeAFlood(brief, shortClock, 1000, kStepUs);
  GoLive(fullClock);
  GoLive(shortClock);
  const std::size_t records = full.History().size();
  Settle();

  std::printf("Timeline window, idle, %.0f s each; history at its bound: %zu records over %.0f min\n", seconds,
              records, static_cast<double>(records) * kStepUs / 60e6);
  const double closedMb = ResidentMb();
  const double closedCpu = IdleCpu(seconds);

  double shortCpu = 0, shortMb = 0;
  {
    TimelineWindow window(brief, nullptr);
    window.show();
    Settle();
    shortMb = ResidentMb();
    shortCpu = IdleCpu(seconds);
  }
  auto window = std::make_unique<TimelineWindow>(full, nullptr);
  window->show();
  Settle();
  const double openMb = ResidentMb();
  const double fullCpu = IdleCpu(seconds);

  std::printf("UI thread CPU (s):\n");
  std::printf("   window closed                 %7.3f (%5.1f %% of a core)\n", closedCpu, 100 * closedCpu / seconds);
  std::printf("   window open, 1000 records     %7.3f (%5.1f %% of a core), ratio to closed %s\n", shortCpu,
              100 * shortCpu / seconds, Ratio(shortCpu, closedCpu).c_str());
  std::printf("   window open, at the bound     %7.3f (%5.1f %% of a core), ratio to closed %s, to 1000 records %s\n",
              fullCpu, 100 * fullCpu / seconds, Ratio(fullCpu, closedCpu).c_str(), Ratio(fullCpu, shortCpu).c_str());
  std::printf("Resident memory (MB): window closed %.1f; open on 1000 records %.1f (+%.1f); open at the bound %.1f\n"
              "   (+%.1f), ratio to closed %.2f\n",
              closedMb, shortMb, shortMb - closedMb, openMb, openMb - closedMb, openMb / closedMb);
  return 0;
}
