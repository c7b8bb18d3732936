// barrier-emulator.com, beside barrier-emulator.exe: what a prompt runs when the user types
// "barrier-emulator" (cmd tries .COM before .EXE). The program itself belongs to the window
// subsystem, so cmd would not wait for it: its --help would land after the next prompt and its exit
// status would never reach %errorlevel%. This console program starts it with the same arguments
// and this console's streams, waits for it and ends with its exit status. The program joins this
// console itself (starting_console.h), so Ctrl+C reaches it and closes it in order; this launcher
// only outlives it to pass its status on.
#include <windows.h>

#include <string>

namespace {

// The command line after the launcher's own name, as typed (quotes and all).
const wchar_t* ArgumentsOf(const wchar_t* commandLine) {
  const wchar_t* p = commandLine;
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

// The program beside this file: the same path with ".exe" for its extension.
std::wstring ProgramBeside() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t slash = path.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
  return path + L".exe";
}

// An inheritable copy of a standard handle, or none when there is none.
HANDLE Inheritable(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

void Say(const std::wstring& text) {
  DWORD written = 0;
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (GetFileType(error) == FILE_TYPE_CHAR) {
    WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

// Ctrl+C and Ctrl+Break are the program's to answer (it closes in order); the launcher waits on.
BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int wmain() {
  const std::wstring program = ProgramBeside();
  std::wstring commandLine = L"\"" + program + L"\"";
  const wchar_t* arguments = ArgumentsOf(GetCommandLineW());
  if (*arguments != L'\0') commandLine += L" " + std::wstring(arguments);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = Inheritable(STD_ERROR_HANDLE);
  SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &started);
  const DWORD startError = GetLastError();
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (handle != nullptr) CloseHandle(handle);
  if (!ok) {
    Say(L"barrier-emulator: cannot start " + program + L" (error " + std::to_wstring(startError) + L")\r\n");
    return 1;
  }
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  return static_cast<int>(status);
}
