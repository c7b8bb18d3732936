#include "settings/settings_storage.h"

#include "settings/settings_file.h"
#include "settings/settings_file_system.h"
#include "settings/settings_list.h"

namespace {

class FileSystemStorage : public SettingsStorage {
 public:
  void CreateIfMissing(const std::string& path) override { CreateDefaultSettingsIfMissing(path); }
  std::string Read(const std::string& path) override { return ReadFileShared(path); }
  void Replace(const std::string& linkOrPath, const std::string& content) override {
    // An operator who keeps the settings elsewhere keeps them there (a link to a missing file
    // gets the file).
    ReplaceFileAtomically(ResolveSymbolicLinks(linkOrPath), content);
  }
};

}  // namespace

SettingsStorage& FileSystemSettingsStorage() {
  static FileSystemStorage storage;
  return storage;
}
