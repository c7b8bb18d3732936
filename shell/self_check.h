#pragma once
// barrier-emulator --diagnose: a short text report a user sends with a problem, of what only their
// machine shows: the system, the program's version and folders, every serial port the system lists
// with what opening it answers, and the line events of the settings' port while it is watched
// (ten seconds: time to pull the cable or switch the barrier's beam).
#include <chrono>
#include <string>

inline constexpr std::chrono::seconds kSelfCheckWatch{10};

struct SelfCheckPlaces {
  std::string settingsPath;
  std::string journalFolder;
};

// The report, UTF-8 lines ended by "\n". Opens every listed port briefly (a port another program
// holds says so), and the settings' port for `watch`.
std::string SelfCheckReport(const SelfCheckPlaces& places, std::chrono::milliseconds watch);

// Writes the report as self-check.txt into `folder` (made when missing; lines end in CR LF on
// Windows); `said` gets what to tell the user: where it is, or why it could not be written.
// 0 when written, 1 when not.
int WriteSelfCheckReport(const std::string& report, const std::string& folder, std::string& said);
