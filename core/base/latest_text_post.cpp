#include "base/latest_text_post.h"

void LatestTextPost::Set(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_ = text;
    if (posted_) return;  // the waiting closure will pick this text up
    posted_ = true;
  }
  poster_.Post([this] { ApplyNewest(); });
}

void LatestTextPost::ApplyNewest() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text = newest_;
    posted_ = false;  // a Set() from now on posts again
  }
  apply_(text);
}
