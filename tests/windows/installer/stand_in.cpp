// Stands in for the program in the installer's tests until the program itself builds for Windows.
// A window-subsystem executable that uses the C++ runtime DLLs as the program does, and leaves its
// traces where the program keeps its own: settings.ini beside the executable when that folder can be
// written, else in %APPDATA%\barrier-emulator\; a journal line in %LOCALAPPDATA%\barrier-emulator\.
// Exits with 0 when pic\ is found in the working directory, where the program looks first, else 3.
// With "--hold READY RELEASE" (two named events, made by inspect's hold) it signals READY once it
// runs and keeps running until RELEASE is signalled: a running program for the installer to meet.
// With "--say WORD STATUS" it prints WORD and ends with STATUS (for the console launcher).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
fs::path ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
  return fs::path(path).parent_path();
}

fs::path EnvironmentFolder(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), DWORD(value.size())));
  return value;
}

bool WriteLine(const fs::path& file, const std::string& line, std::ios::openmode mode) {
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | mode);
  out << line << "\r\n";
  return bool(out.flush());
}

// The events are named in ASCII, so the narrow command line carries them unchanged.
void HoldWhenAsked(const char* commandLine) {
  char ready[64] = {}, release[64] = {};
  if (std::sscanf(commandLine, "--hold %63s %63s", ready, release) != 2) return;
  const HANDLE readyEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
  const HANDLE releaseEvent = OpenEventA(SYNCHRONIZE, FALSE, release);
  if (!readyEvent || !releaseEvent) return;
  SetEvent(readyEvent);
  WaitForSingleObject(releaseEvent, INFINITE);
}


// With "--say WORD STATUS" it writes WORD and a line end to its standard output, as the program
// writes its --help, and ends with STATUS at once: what the console launcher must pass on.
bool SayWhenAsked(const char* commandLine, int& status) {
  char word[64] = {};
  if (std::sscanf(commandLine, "--say %63s %d", word, &status) != 2) return false;
  const std::string line = std::string(word) + "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), DWORD(line.size()), &written, nullptr);
  return true;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  int status = 0;
  if (SayWhenAsked(commandLine, status)) return status;
  HoldWhenAsked(commandLine);
  if (!WriteLine(ExecutableFolder() / "settings.ini", "SIM", std::ios::trunc))
    WriteLine(EnvironmentFolder(L"APPDATA") / "barrier-emulator" / "settings.ini", "SIM", std::ios::trunc);
  WriteLine(EnvironmentFolder(L"LOCALAPPDATA") / "barrier-emulator" / "journal.txt", "started", std::ios::app);
  return fs::exists(fs::path("pic") / "car_on.bmp") ? 0 : 3;
}
