// Thread names on Windows: SetThreadDescription (Windows 10 1607 and later, and Wine), looked up at
// run time so that an older system simply leaves threads unnamed.
#include <windows.h>

#include "base/win32/windows_text.h"
#include "journal/thread_name.h"

void NameThisThread(const char* name) {
  using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription = reinterpret_cast<SetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (setDescription != nullptr) setDescription(GetCurrentThread(), WideFromUtf8(name).c_str());
}
