// What a COM name is inside Wine, for wine_sandbox_test.sh:
//   com_probe COMn [TEXT]
// prints "comm device" when the name opens as a serial device (GetCommState answers), "no comm
// device" when it opens as something else (an empty regular file), "no such port" when it does not
// open; with TEXT, writes it to the port.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string name = std::string("\\\\.\\") + argv[1];
  HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    std::printf("no such port\n");
    return 0;
  }
  DCB state{};
  state.DCBlength = sizeof state;
  std::printf(GetCommState(port, &state) ? "comm device\n" : "no comm device\n");
  if (argc > 2) {
    DWORD written = 0;
    if (!WriteFile(port, argv[2], static_cast<DWORD>(std::strlen(argv[2])), &written, nullptr)) return 1;
  }
  CloseHandle(port);
  return 0;
}
