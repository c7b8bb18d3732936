#pragma once
// The settings file kept in memory: a test that saves it at every cycle for thousands of cycles
// pays no flush to the disk. Counts the reads and the replacements.
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "settings/settings_file.h"
#include "settings/settings_storage.h"

class MemorySettingsStorage : public SettingsStorage {
 public:
  std::map<std::string, std::string> files;  // path -> content
  int reads = 0, replaces = 0;

  // The lines as the operator's file would hold them, each ended by CR LF.
  void Put(const std::string& path, const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) content += line + "\r\n";
    files[path] = content;
  }
  void CreateIfMissing(const std::string& path) override {
    if (!files.count(path)) Put(path, DefaultSettingsLines());
  }
  std::string Read(const std::string& path) override {
    ++reads;
    const auto it = files.find(path);
    if (it == files.end()) throw FileError(path + ": No such file or directory");
    return it->second;
  }
  void Replace(const std::string& path, const std::string& content) override {
    ++replaces;
    files[path] = content;
  }
};
