// The settings file through a whole run: load arbitrary bytes, write the four keys as the
// shutdown does, save, load again. The second load must give exactly the lines that were saved,
// the file's text must be exactly those lines ended by CR LF, and the four keys must read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/settings_file.h"
#include "settings/settings_list.h"

namespace {

// A private folder for the file, in memory when /dev/shm is there (the save syncs to disk).
std::string ScratchFolder() {
  namespace fs = std::filesystem;
  const fs::path base = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
  std::string pattern = (base / "settings-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  static std::string folder = pattern;
  std::atexit([] { std::filesystem::remove_all(folder); });
  return pattern;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Fail(const char* what, const SettingsList& saved, const SettingsList& loaded) {
  std::fprintf(stderr, "settings round trip: %s\nsaved %zu lines:\n", what, saved.Lines().size());
  for (const auto& line : saved.Lines()) std::fprintf(stderr, "  [%s]\n", line.c_str());
  std::fprintf(stderr, "loaded %zu lines:\n", loaded.Lines().size());
  for (const auto& line : loaded.Lines()) std::fprintf(stderr, "  [%s]\n", line.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = ScratchFolder() + "/settings.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  SettingsList list;
  list.LoadSettings(path);
  // The shutdown's edit: the three line states (varied by the input's length) and the port as
  // the start-up trimmed it.
  const std::string port = TrimBlanksAndControls(list.GetValue("PORT"));
  const char* txEn = size & 1 ? "1" : "0";
  const char* rts = size & 2 ? "1" : "0";
  const char* dtr = size & 4 ? "1" : "0";
  list.SetValue("TX_EN", txEn);
  list.SetValue("RTS", rts);
  list.SetValue("DTR", dtr);
  list.SetValue("PORT", port);
  list.SaveSettings(path);

  std::string expectedBytes;
  for (const auto& line : list.Lines()) expectedBytes += line + "\r\n";
  SettingsList again;
  again.LoadSettings(path);
  // What follows a zero byte is not part of the text; the file holds the saved lines before it.
  const std::string file = ReadFile(path);
  const std::string text = file.substr(0, file.find('\0'));
  if (text != expectedBytes) Fail("the file is not the saved lines ended by CR LF", list, again);
  if (again.Lines() != list.Lines()) Fail("the lines read back differ", list, again);
  if (again.GetValue("TX_EN") != txEn || again.GetValue("RTS") != rts || again.GetValue("DTR") != dtr)
    Fail("a line state does not read back", list, again);
  if (!port.empty() && again.GetValue("PORT") != port) Fail("the port does not read back", list, again);
  return 0;
}
