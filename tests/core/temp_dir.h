#pragma once
// A fresh directory for one test (under /tmp; on Windows under the user's temporary folder),
// removed with everything in it afterwards.
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <random>
#else
#include <stdlib.h>
#endif

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: create_directory fails on a name that is taken, so try fresh ones.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("barrier-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate.u8string();
    }
#else
    char pattern[] = "/tmp/barrier-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
