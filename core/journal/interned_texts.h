#pragma once
// Texts kept once however many records name them: a record holds a small number in place of its
// text. Each number counts the records that hold it; the text is freed when the last one lets go,
// and its number is used again, so the table never outgrows the texts in use.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class InternedTexts {
 public:
  static constexpr std::uint32_t kNone = 0;  // the empty text; never counted

  // The text's number, counting one more holder.
  std::uint32_t Hold(const std::string& text);
  // One holder fewer; the text goes with the last.
  void Release(std::uint32_t id);
  const std::string& Text(std::uint32_t id) const;
  std::size_t Count() const { return ids_.size(); }

 private:
  struct Entry {
    std::string text;
    std::uint32_t holders = 0;
  };
  std::deque<Entry> entries_;  // number n at entries_[n - 1]; a deque: the keys below point into it
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::vector<std::uint32_t> free_;
};
