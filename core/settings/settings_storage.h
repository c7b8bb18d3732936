#pragma once
// Where the settings file's bytes are kept: the file system in the program; memory in a test that
// saves the file thousands of times, where a flush to the disk at every save would cost minutes.
// The emulator reaches its file only through this; the shell's own short uses (the command line,
// the self-check) keep to the file system.
#include <string>

class SettingsStorage {
 public:
  virtual ~SettingsStorage() = default;
  // The default lines at `path` when nothing is there yet (CreateDefaultSettingsIfMissing).
  virtual void CreateIfMissing(const std::string& path) = 0;
  // The whole content; throws FileError naming `path` (ReadFileShared).
  virtual std::string Read(const std::string& path) = 0;
  // Replaces the content at once and whole; throws FileError naming `path`.
  virtual void Replace(const std::string& path, const std::string& content) = 0;
};

// The file system's: the file created with its folders, read under a shared lock, replaced
// atomically through a symbolic link (the file the link names is replaced, never the link).
SettingsStorage& FileSystemSettingsStorage();
