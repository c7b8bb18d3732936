// A text set again and again from another thread costs the UI thread one queued closure at a
// time, and the newest text is the one applied.
#include "base/latest_text_post.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "fakes.h"

namespace {

TEST(LatestTextPost, ManySetsBeforeTheUiRunsQueueOneClosureThatAppliesTheNewest) {
  FakePoster poster;
  std::vector<std::string> applied;
  LatestTextPost post(poster, [&](const std::string& text) { applied.push_back(text); });
  for (int i = 0; i < 10000; ++i) post.Set("packet " + std::to_string(i));
  EXPECT_EQ(poster.queue.size(), 1u);
  poster.RunAll();
  EXPECT_EQ(applied, std::vector<std::string>{"packet 9999"});
  // Once applied, the next text is posted again.
  post.Set("next");
  EXPECT_EQ(poster.queue.size(), 1u);
  poster.RunAll();
  EXPECT_EQ(applied.back(), "next");
}

// A poster the producer and the UI thread use at once; it counts what waits in its queue.
class ThreadSafePoster : public UiPoster {
 public:
  void Post(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    most_ = std::max(most_, queue_.size());
  }
  bool RunOne() {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return false;
      work = std::move(queue_.front());
      queue_.erase(queue_.begin());
    }
    work();
    return true;
  }
  size_t Most() {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
  size_t most_ = 0;
};

TEST(LatestTextPost, AProducerThreadNeverQueuesMoreThanOneAndTheLastTextWins) {
  ThreadSafePoster poster;
  std::vector<int> applied;
  LatestTextPost post(poster, [&](const std::string& text) { applied.push_back(std::stoi(text)); });
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i <= 20000; ++i) post.Set(std::to_string(i));
    done = true;
  });
  while (!done) poster.RunOne();
  producer.join();
  while (poster.RunOne()) {
  }
  EXPECT_EQ(poster.Most(), 1u);
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(applied.back(), 20000);
  EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end()));
}

}  // namespace
