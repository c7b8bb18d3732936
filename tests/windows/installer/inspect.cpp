// Asks Windows (here: Wine) about what the installer left behind, for installer_test.sh. Prints
// UTF-8, one item a line; exits with 1 when what was asked for is not there.
//   inspect folder NAME              a known folder: Programs, CommonPrograms, UserProgramFiles,
//                                    ProgramFiles, RoamingAppData, LocalAppData
//   inspect shortcut LNK             the shortcut's target and working folder, as two lines
//   inspect start LNK                starts the shortcut's target in its working folder, waits
//                                    for it and what it starts, exits with its exit code
//   inspect run COMMAND-LINE         runs a command line as Windows runs an uninstall entry's,
//                                    waits for it and what it starts, exits with its exit code
//   inspect hold EXE                 starts EXE --hold (the stand-in), returns once it runs and
//                                    prints its process id; it runs until released
//   inspect release PID              lets the held process end, waits until it has
//   inspect reg HKCU|HKLM KEY NAME   a registry value (string or DWORD)
//   inspect version EXE              NAME=VALUE lines: FileVersion (the numbers), then the strings
//   inspect icons EXE SIZE...        "SIZE WIDTHxHEIGHT OPAQUE-PIXELS" for icon 1 at each size
//   inspect manifest EXE             the manifest Windows reads when it starts EXE
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
void Print(const std::wstring& line) {
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), utf8.data(), int(utf8.size()), nullptr, nullptr);
  utf8 += '\n';
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int KnownFolder(const std::wstring& name) {
  const std::map<std::wstring, const KNOWNFOLDERID*> folders = {
      {L"Programs", &FOLDERID_Programs},           {L"CommonPrograms", &FOLDERID_CommonPrograms},
      {L"UserProgramFiles", &FOLDERID_UserProgramFiles}, {L"ProgramFiles", &FOLDERID_ProgramFiles},
      {L"RoamingAppData", &FOLDERID_RoamingAppData}, {L"LocalAppData", &FOLDERID_LocalAppData}};
  const auto found = folders.find(name);
  PWSTR path = nullptr;
  if (found == folders.end() || FAILED(SHGetKnownFolderPath(*found->second, KF_FLAG_DEFAULT, nullptr, &path)))
    return 1;
  Print(path);
  CoTaskMemFree(path);
  return 0;
}

bool ReadShortcut(const wchar_t* file, std::wstring& target, std::wstring& folder) {
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  IPersistFile* persisted = nullptr;
  bool read = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted))) &&
      SUCCEEDED(persisted->Load(file, STGM_READ))) {
    wchar_t buffer[MAX_PATH] = {};
    read = link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK;
    target = buffer;
    buffer[0] = L'\0';
    link->GetWorkingDirectory(buffer, MAX_PATH);
    folder = buffer;
  }
  if (persisted) persisted->Release();
  if (link) link->Release();
  return read;
}

int Shortcut(const wchar_t* file) {
  std::wstring target, folder;
  if (!ReadShortcut(file, target, folder)) return 1;
  Print(target);
  Print(folder);
  return 0;
}

// The programs of the processes in a job.
std::vector<std::wstring> JobProcesses(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[63];
  } ids = {};
  ids.list.NumberOfAssignedProcesses = 64;
  QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr);
  std::vector<std::wstring> programs;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    wchar_t name[MAX_PATH] = L"?";
    DWORD size = MAX_PATH;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(ids.list.ProcessIdList[i]));
    if (process) {
      QueryFullProcessImageNameW(process, 0, name, &size);
      CloseHandle(process);
    }
    programs.push_back(name);
  }
  return programs;
}

// Whether every process left in the job is one of the system's own: Wine starts some (the desktop
// process, for one) when a program first needs them, and they join that program's job for good.
bool OnlySystemProcessesLeft(HANDLE job) {
  wchar_t windows[MAX_PATH] = {};
  const size_t length = GetWindowsDirectoryW(windows, MAX_PATH);
  for (const std::wstring& program : JobProcesses(job))
    if (program.size() < length || _wcsnicmp(program.c_str(), windows, length) != 0) return false;
  return true;
}

// Runs a program and waits until it and every process it started have ended (an NSIS
// uninstaller hands its work to a copy of itself in %TEMP% and ends at once): the job object's
// completion port reports each process that ends. Exits with the program's own exit code, or 1
// when it cannot start or its processes outlive two minutes.
int RunAndWait(const wchar_t* program, std::wstring commandLine, const std::wstring& folder) {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job, port};
  if (!job || !port ||
      !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association, sizeof association))
    return 1;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return 1;
  AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DWORD message = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  while (!OnlySystemProcessesLeft(job)) {
    if (!GetQueuedCompletionStatus(port, &message, &key, &overlapped, 2 * 60 * 1000)) {
      for (const std::wstring& left : JobProcesses(job)) std::fwprintf(stderr, L"inspect: still running: %ls\n", left.c_str());
      return 1;
    }
  }
  CloseHandle(port);
  CloseHandle(job);
  return int(code);
}

int Start(const wchar_t* file) {
  std::wstring target, folder;
  if (!ReadShortcut(file, target, folder)) return 1;
  return RunAndWait(target.c_str(), L"\"" + target + L"\"", folder);
}

const wchar_t kReadyEvent[] = L"barrier-installer-test-ready";
const wchar_t kReleaseEvent[] = L"barrier-installer-test-release";

int Hold(const wchar_t* program) {
  // Manual-reset events: the release stays signalled for a process that waits on it late. The
  // held process keeps its own handles, so the events outlive this program.
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
  ResetEvent(release);
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --hold barrier-installer-test-ready barrier-installer-test-release";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!ready || !release ||
      !CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 1;
  const HANDLE either[] = {ready, process.hProcess};
  if (WaitForMultipleObjects(2, either, FALSE, 5 * 60 * 1000) != WAIT_OBJECT_0) return 1;  // ended or hung
  Print(std::to_wstring(process.dwProcessId));
  return 0;
}

int Release(const wchar_t* processId) {
  const HANDLE release = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReleaseEvent);
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(_wtoi(processId)));
  if (!release || !process || !SetEvent(release)) return 1;
  return WaitForSingleObject(process, 5 * 60 * 1000) == WAIT_OBJECT_0 ? 0 : 1;
}

int Registry(const std::wstring& root, const wchar_t* key, const wchar_t* name) {
  const HKEY rootKey = root == L"HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::vector<BYTE> data(4096);
  DWORD size = DWORD(data.size()), type = 0;
  if (RegGetValueW(rootKey, key, name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type,
                   data.data(), &size) != ERROR_SUCCESS)
    return 1;
  if (type == REG_DWORD)
    Print(std::to_wstring(*reinterpret_cast<DWORD*>(data.data())));
  else
    Print(reinterpret_cast<const wchar_t*>(data.data()));
  return 0;
}

int Version(const wchar_t* file) {
  const std::wstring path = file;
  DWORD ignored = 0;
  std::vector<BYTE> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  if (info.empty() || !GetFileVersionInfoW(path.c_str(), 0, DWORD(info.size()), info.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return 1;
  Print(L"FileVersion=" + std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
        std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) +
        L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS)));
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation)
    return 1;
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
  for (const wchar_t* name : {L"ProductName", L"FileDescription", L"CompanyName", L"ProductVersion",
                              L"OriginalFilename", L"LegalCopyright"}) {
    wchar_t* value = nullptr;
    if (VerQueryValueW(info.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value), &length))
      Print(std::wstring(name) + L"=" + value);
  }
  return 0;
}

// Loads icon 1 at the size asked for and counts the pixels that are not fully transparent, so
// an icon whose image Windows could not decode shows as 0.
int Icons(const wchar_t* file, wchar_t** sizes, int count) {
  const HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const int size = _wtoi(sizes[i]);
    const HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ICONINFO iconInfo = {};
    BITMAP bitmap = {};
    if (!icon || !GetIconInfo(icon, &iconInfo) || !iconInfo.hbmColor ||
        !GetObjectW(iconInfo.hbmColor, sizeof bitmap, &bitmap)) {
      Print(std::to_wstring(size) + L" none");
      result = 1;
      continue;
    }
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(size_t(bitmap.bmWidth) * size_t(bitmap.bmHeight));
    const HDC screen = GetDC(nullptr);
    GetDIBits(screen, iconInfo.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    size_t opaque = 0;
    for (DWORD pixel : pixels) opaque += (pixel >> 24) != 0;
    Print(std::to_wstring(size) + L" " + std::to_wstring(bitmap.bmWidth) + L"x" + std::to_wstring(bitmap.bmHeight) +
          L" " + std::to_wstring(opaque));
    DeleteObject(iconInfo.hbmColor);
    DeleteObject(iconInfo.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(module);
  return result;
}

int Manifest(const wchar_t* file) {
  const HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  const HRSRC resource = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  if (!loaded) return 1;
  std::fwrite(LockResource(loaded), 1, SizeofResource(module, resource), stdout);
  std::fputc('\n', stdout);
  return 0;
}
}  // namespace

// Wide arguments: Wine hands a narrow main() its arguments in the ANSI code page, which loses
// the Cyrillic of the shortcut's name.
int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"folder" && argc == 3) return KnownFolder(argv[2]);
  if (command == L"shortcut" && argc == 3) return Shortcut(argv[2]);
  if (command == L"start" && argc == 3) return Start(argv[2]);
  if (command == L"run" && argc == 3) return RunAndWait(nullptr, argv[2], L"");
  if (command == L"hold" && argc == 3) return Hold(argv[2]);
  if (command == L"release" && argc == 3) return Release(argv[2]);
  if (command == L"reg" && argc == 5) return Registry(argv[2], argv[3], argv[4]);
  if (command == L"version" && argc == 3) return Version(argv[2]);
  if (command == L"icons" && argc >= 4) return Icons(argv[2], argv + 3, argc - 3);
  if (command == L"manifest" && argc == 3) return Manifest(argv[2]);
  std::fprintf(stderr, "usage: inspect folder|shortcut|start|run|hold|release|reg|version|icons|manifest ...\n");
  return 2;
}
