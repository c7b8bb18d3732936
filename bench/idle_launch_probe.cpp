// Starts one desktop program on the X server of $DISPLAY and measures, from outside:
//  - launch: from the fork to the main window being mapped, less the time the start-up boxes
//    stood open waiting for an answer (each box is answered with Return as soon as it is
//    mapped; what counts is the program's own time before and after each box);
//  - idle: once the window is up and a settle time has passed, the context switches of all the
//    program's threads (voluntary + non-voluntary, /proc/PID/task/*/status) and their CPU time
//    (/proc/PID/task/*/schedstat) over a fixed time, per second; and its resident memory at the
//    end of that time (VmRSS, /proc/PID/status).
// Windows are seen through MapNotify/UnmapNotify on the root window (no window manager: every
// top-level window is a child of the root). The main window is the one of the given size.
//
//   idle_launch_probe [--idle SECONDS] [--settle SECONDS] [--main WxH] RUN_DIR PROGRAM [ARG...]
// Prints one line: launch_ms before_box_ms after_box_ms switches_per_s cpu_percent threads
//   cpu_to_box_ms cpu_to_main_ms (the program's CPU time when its first window, and when the main
//   window, was mapped; the second includes painting and answering the box) rss_kb (at rest)
// Used by idle_bench.sh, which runs it on a private Xvfb against a baseline program.
#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "idle_launch_probe: %s\n", why.c_str());
  std::exit(1);
}

struct TaskTotals {
  long long switches = 0;
  long long cpuNs = 0;
  int threads = 0;
  struct Thread {
    std::string name;  // "tid name"
    long long switches, cpuNs;
  };
  std::vector<Thread> perThread;
};

// The resident memory of `pid` in kB.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Sums the context switches and CPU time of every thread of `pid`.
TaskTotals ReadTaskTotals(pid_t pid) {
  TaskTotals totals;
  const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(taskDir.c_str());
  if (!dir) Die("the program has gone (" + taskDir + ")");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = taskDir + "/" + entry->d_name;
    std::ifstream status(task + "/status");
    std::string line, name;
    long long switches = 0;
    while (std::getline(status, line)) {
      long long n = 0;
      if (line.rfind("Name:", 0) == 0) name = line.substr(6);
      if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &n) == 1 ||
          std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &n) == 1)
        switches += n;
    }
    totals.switches += switches;
    std::ifstream schedstat(task + "/schedstat");
    long long ns = 0;
    if (schedstat >> ns) totals.cpuNs += ns;
    ++totals.threads;
    totals.perThread.push_back({std::string(entry->d_name) + " " + name, switches, ns});
  }
  closedir(dir);
  return totals;
}

class RootWatch {
 public:
  RootWatch() {
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) Die("cannot connect to the X server of $DISPLAY");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }
  ~RootWatch() { xcb_disconnect(conn_); }

  struct Event {
    bool mapped;  // else unmapped or destroyed
    xcb_window_t window;
    Clock::time_point at;
  };

  // The next map or unmap of a top-level window, or nothing by the deadline.
  std::optional<Event> Next(Clock::time_point deadline) {
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const Clock::time_point at = Clock::now();
        std::optional<Event> seen;
        switch (e->response_type & 0x7f) {
          case XCB_MAP_NOTIFY:
            seen = Event{true, reinterpret_cast<xcb_map_notify_event_t*>(e)->window, at};
            break;
          case XCB_UNMAP_NOTIFY:
            seen = Event{false, reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window, at};
            break;
          case XCB_DESTROY_NOTIFY:
            seen = Event{false, reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window, at};
            break;
        }
        std::free(e);
        if (seen) return seen;
      }
      if (xcb_connection_has_error(conn_)) Die("lost the X connection");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  bool HasSize(xcb_window_t window, int width, int height) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
    const bool same = g && g->width == width && g->height == height;
    std::free(g);
    return same;
  }
  bool IsSmall(xcb_window_t window) {  // a tray icon on its way into the tray host
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
    const bool small = !g || (g->width <= 64 && g->height <= 64);
    std::free(g);
    return small;
  }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

// Sends Return to the box without waiting, so that the events that follow keep their times.
pid_t AnswerBox(xcb_window_t window) {
  const std::string id = std::to_string(window);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("xdotool", "xdotool", "windowfocus", id.c_str(), "key", "Return", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

pid_t Launch(const std::string& runDir, char** argv) {
  const pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    if (chdir(runDir.c_str()) != 0) _exit(126);
    execv(argv[0], argv);
    _exit(127);
  }
  return pid;
}

void End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  double idleSeconds = 20, settleSeconds = 3;
  int mainWidth = 436, mainHeight = 232;
  int arg = 1;
  for (; arg + 1 < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
    if (!std::strcmp(argv[arg], "--idle")) idleSeconds = std::atof(argv[arg + 1]);
    else if (!std::strcmp(argv[arg], "--settle")) settleSeconds = std::atof(argv[arg + 1]);
    else if (!std::strcmp(argv[arg], "--main")) std::sscanf(argv[arg + 1], "%dx%d", &mainWidth, &mainHeight);
    else Die(std::string("unknown option ") + argv[arg]);
  }
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: %s [--idle S] [--settle S] [--main WxH] RUN_DIR PROGRAM [ARG...]\n", argv[0]);
    return 2;
  }
  const std::string runDir = argv[arg];
  char** programArgv = argv + arg + 1;

  RootWatch watch;
  const Clock::time_point start = Clock::now();
  const pid_t pid = Launch(runDir, programArgv);

  // Up to the main window: the program's own time runs while no box waits for an answer.
  double ownMs = 0, beforeBoxMs = -1;
  double cpuToBoxMs = -1, cpuToMainMs = 0;  // CPU time of the program: less sensitive to load
  Clock::time_point running = start;
  std::optional<xcb_window_t> box;
  std::vector<pid_t> answers;
  const Clock::time_point giveUp = start + std::chrono::seconds(30);
  for (;;) {
    const auto event = watch.Next(giveUp);
    if (!event) {
      End(pid);
      Die("the main window did not appear");
    }
    if (std::getenv("IDLE_PROBE_TRACE"))
      std::fprintf(stderr, "%8.1f ms %s 0x%x\n", MsSince(start, event->at), event->mapped ? "map" : "unmap",
                   event->window);
    if (event->mapped && watch.HasSize(event->window, mainWidth, mainHeight)) {
      ownMs += MsSince(running, event->at);
      cpuToMainMs = ReadTaskTotals(pid).cpuNs / 1e6;
      break;
    }
    if (event->mapped && !box && !watch.IsSmall(event->window)) {
      ownMs += MsSince(running, event->at);
      if (beforeBoxMs < 0) {
        beforeBoxMs = ownMs;
        cpuToBoxMs = ReadTaskTotals(pid).cpuNs / 1e6;
      }
      box = event->window;
      answers.push_back(AnswerBox(*box));
    } else if (!event->mapped && box && event->window == *box) {
      running = event->at;
      box.reset();
    }
  }
  for (pid_t answer : answers) waitpid(answer, nullptr, 0);
  const double afterBoxMs = beforeBoxMs < 0 ? 0 : ownMs - beforeBoxMs;

  std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds));
  const TaskTotals before = ReadTaskTotals(pid);
  const Clock::time_point from = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
  const TaskTotals after = ReadTaskTotals(pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  const long restKiB = ResidentKiB(pid);
  End(pid);
  // Threads that ended during the window take their counts with them: only the switches and CPU
  // time of the threads still there are counted (a new thread with all of its own).
  const bool trace = std::getenv("IDLE_PROBE_TRACE") != nullptr;
  long long switches = 0, cpuNs = 0;
  for (const auto& thread : after.perThread) {
    long long wasSwitches = 0, wasCpuNs = 0;
    for (const auto& old : before.perThread)
      if (old.name == thread.name) wasSwitches = old.switches, wasCpuNs = old.cpuNs;
    switches += thread.switches - wasSwitches;
    cpuNs += thread.cpuNs - wasCpuNs;
    if (trace) std::fprintf(stderr, "  thread %-28s %lld switches\n", thread.name.c_str(), thread.switches - wasSwitches);
  }
  for (const auto& old : before.perThread) {
    bool stayed = false;
    for (const auto& thread : after.perThread) stayed = stayed || thread.name == old.name;
    if (trace && !stayed) std::fprintf(stderr, "  thread %-28s ended during the window\n", old.name.c_str());
  }
  std::printf("%.1f %.1f %.1f %.3f %.4f %d %.1f %.1f %ld\n", ownMs, beforeBoxMs < 0 ? ownMs : beforeBoxMs,
              afterBoxMs, switches / seconds, 100.0 * cpuNs / 1e9 / seconds, after.threads,
              cpuToBoxMs < 0 ? cpuToMainMs : cpuToBoxMs, cpuToMainMs, restKiB);
  return 0;
}
