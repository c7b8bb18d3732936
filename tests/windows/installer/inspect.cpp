// Asks Windows (here: Wine) about what the installer left behind, for installer_test.sh. Prints
// UTF-8, one item a line; exits with 1 when what was asked for is not there.
//   inspect folder NAME              a known folder: Programs, CommonPrograms, UserProgramFiles,
//                                    ProgramFiles, RoamingAppData, LocalAppData
//   inspect shortcut LNK             the shortcut's target and working folder, as two lines
//   inspect start LNK                starts the shortcut's target in its working folder, waits,
//                                    exits with the target's exit code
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
std::wstring Wide(const char* text) {
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), int(wide.size()));
  wide.resize(wide.size() - 1);
  return wide;
}

void Print(const std::wstring& line) {
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), utf8.data(), int(utf8.size()), nullptr, nullptr);
  utf8 += '\n';
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int KnownFolder(const char* name) {
  const std::map<std::string, const KNOWNFOLDERID*> folders = {
      {"Programs", &FOLDERID_Programs},           {"CommonPrograms", &FOLDERID_CommonPrograms},
      {"UserProgramFiles", &FOLDERID_UserProgramFiles}, {"ProgramFiles", &FOLDERID_ProgramFiles},
      {"RoamingAppData", &FOLDERID_RoamingAppData}, {"LocalAppData", &FOLDERID_LocalAppData}};
  const auto found = folders.find(name);
  PWSTR path = nullptr;
  if (found == folders.end() || FAILED(SHGetKnownFolderPath(*found->second, KF_FLAG_DEFAULT, nullptr, &path)))
    return 1;
  Print(path);
  CoTaskMemFree(path);
  return 0;
}

bool ReadShortcut(const char* file, std::wstring& target, std::wstring& folder) {
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  IPersistFile* persisted = nullptr;
  bool read = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persisted))) &&
      SUCCEEDED(persisted->Load(Wide(file).c_str(), STGM_READ))) {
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

int Shortcut(const char* file) {
  std::wstring target, folder;
  if (!ReadShortcut(file, target, folder)) return 1;
  Print(target);
  Print(folder);
  return 0;
}

int Start(const char* file) {
  std::wstring target, folder;
  if (!ReadShortcut(file, target, folder)) return 1;
  std::wstring commandLine = L"\"" + target + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(target.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return 1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return int(code);
}

int Registry(const char* root, const char* key, const char* name) {
  const HKEY rootKey = std::string(root) == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::vector<BYTE> data(4096);
  DWORD size = DWORD(data.size()), type = 0;
  if (RegGetValueW(rootKey, Wide(key).c_str(), Wide(name).c_str(), RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type,
                   data.data(), &size) != ERROR_SUCCESS)
    return 1;
  if (type == REG_DWORD)
    Print(std::to_wstring(*reinterpret_cast<DWORD*>(data.data())));
  else
    Print(reinterpret_cast<const wchar_t*>(data.data()));
  return 0;
}

int Version(const char* file) {
  const std::wstring path = Wide(file);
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
int Icons(const char* file, char** sizes, int count) {
  const HMODULE module = LoadLibraryExW(Wide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const int size = std::atoi(sizes[i]);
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

int Manifest(const char* file) {
  const HMODULE module = LoadLibraryExW(Wide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  const HRSRC resource = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  if (!loaded) return 1;
  std::fwrite(LockResource(loaded), 1, SizeofResource(module, resource), stdout);
  std::fputc('\n', stdout);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "folder" && argc == 3) return KnownFolder(argv[2]);
  if (command == "shortcut" && argc == 3) return Shortcut(argv[2]);
  if (command == "start" && argc == 3) return Start(argv[2]);
  if (command == "reg" && argc == 5) return Registry(argv[2], argv[3], argv[4]);
  if (command == "version" && argc == 3) return Version(argv[2]);
  if (command == "icons" && argc >= 4) return Icons(argv[2], argv + 3, argc - 3);
  if (command == "manifest" && argc == 3) return Manifest(argv[2]);
  std::fprintf(stderr, "usage: inspect folder|shortcut|start|reg|version|icons|manifest ...\n");
  return 2;
}
