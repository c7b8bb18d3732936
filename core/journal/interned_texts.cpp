/*
 * Shares one copy of each text among records, counting holders per number, freeing a text with its
 * last holder and reusing freed numbers before growing the table.
 */
#include "journal/interned_texts.h"

std::uint32_t InternedTexts::Hold(const std::string& text) {
  if (text.empty()) return kNone;
  const auto found = ids_.find(text);
  if (found != ids_.end()) {
    ++entries_[found->second - 1].holders;
    return found->second;
  }
  std::uint32_t id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    entries_.emplace_back();
    id = static_cast<std::uint32_t>(entries_.size());
  }
  Entry& e = entries_[id - 1];
  e.text = text;
  e.holders = 1;
  // The key views the entry's own string, which stays in place because a deque never moves
  // existing elements on emplace_back.
  ids_.emplace(std::string_view(e.text), id);
  return id;
}

void InternedTexts::Release(std::uint32_t id) {
  if (id == kNone) return;
  Entry& e = entries_[id - 1];
  if (--e.holders > 0) return;
  ids_.erase(std::string_view(e.text));
  std::string().swap(e.text);  // its memory goes now, not when the number is used again
  free_.push_back(id);
}

const std::string& InternedTexts::Text(std::uint32_t id) const {
  static const std::string kEmpty;
  return id == kNone ? kEmpty : entries_[id - 1].text;
}
