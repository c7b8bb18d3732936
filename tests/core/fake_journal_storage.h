#pragma once
// The journal's file system in memory: files are strings, the disk has as many bytes free as a
// test says (a write that does not fit writes what fits and fails as a full disk does), the folder
// can refuse to be made, and names can be planted with something that is not the journal's. Every
// call is counted.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "journal/journal_storage.h"

class FakeJournalStorage : public JournalStorage {
 public:
  std::map<std::string, std::string> files;                  // path -> contents
  std::map<std::string, JournalFileRefusal> planted;         // path -> what Continue finds there
  std::optional<std::uint64_t> freeBytes;                    // none: plenty
  std::string folderFailure;                                 // MakeFolder fails with this reason
  int lists = 0, creates = 0, continues = 0, removes = 0;
  static constexpr const char* kNoSpace = "No space left on device";

  std::string MakeFolder(const std::string&) override { return folderFailure; }

  std::vector<JournalFolderEntry> List(const std::string& folder) override {
    ++lists;
    std::vector<JournalFolderEntry> entries;
    for (const auto& [path, text] : files)
      if (path.rfind(folder + "/", 0) == 0) entries.push_back({path.substr(folder.size() + 1), text.size(), true});
    for (const auto& [path, why] : planted)
      if (path.rfind(folder + "/", 0) == 0) entries.push_back({path.substr(folder.size() + 1), 0, false});
    return entries;
  }

  JournalFileOpening Create(const std::string& path) override {
    ++creates;
    JournalFileOpening o;
    if (files.count(path) || planted.count(path)) {
      o.outcome = JournalFileOpening::Outcome::Taken;
      return o;
    }
    if (!folderFailure.empty()) {
      o.reason = folderFailure;
      return o;
    }
    files[path];
    return Opened(path);
  }

  JournalFileOpening Continue(const std::string& path) override {
    ++continues;
    JournalFileOpening o;
    if (planted.count(path)) {
      o.outcome = JournalFileOpening::Outcome::Refused;
      o.refusal = planted.at(path);
      return o;
    }
    if (!files.count(path)) {
      o.reason = "No such file or directory";
      return o;
    }
    return Opened(path);
  }

  bool Remove(const std::string& path) override {
    ++removes;
    return files.erase(path) > 0;
  }

 private:
  class File : public JournalFile {
   public:
    File(FakeJournalStorage& storage, std::string path)
        : storage_(storage), path_(std::move(path)), sizeAtOpen_(storage_.files[path_].size()) {}
    std::uint64_t SizeAtOpen() const override { return sizeAtOpen_; }
    std::optional<char> LastByte() override {
      const std::string& text = storage_.files[path_];
      if (text.empty()) return std::nullopt;
      return text.back();
    }
    std::string Append(const std::string& data) override {
      std::string& text = storage_.files[path_];
      if (!storage_.freeBytes || *storage_.freeBytes >= data.size()) {
        text += data;
        if (storage_.freeBytes) *storage_.freeBytes -= data.size();
        return std::string();
      }
      text += data.substr(0, *storage_.freeBytes);
      *storage_.freeBytes = 0;
      return kNoSpace;
    }
    std::string Truncate(std::uint64_t size) override {
      std::string& text = storage_.files[path_];
      if (size < text.size()) {
        if (storage_.freeBytes) *storage_.freeBytes += text.size() - size;
        text.resize(size);
      }
      return std::string();
    }

   private:
    FakeJournalStorage& storage_;
    std::string path_;
    std::uint64_t sizeAtOpen_;
  };

  JournalFileOpening Opened(const std::string& path) {
    JournalFileOpening o;
    o.outcome = JournalFileOpening::Outcome::Opened;
    o.file = std::make_unique<File>(*this, path);
    return o;
  }
};
