#pragma once
// A name lookup within a time limit. getaddrinfo has no time limit of its own, so it runs on a
// thread of its own while the caller waits until the deadline; when the limit passes first, the
// caller goes on and the thread is left to finish and free what it found. Each platform's
// connection passes its own lookup (getaddrinfo with its own error codes) and its own release
// (freeaddrinfo); the waiting and the hand-over are the same everywhere and tested over a fake
// lookup.
//
//   Found* LookUpWithin(lookup, release, deadline, cause)
//     lookup   Found*(SystemCause& failure), called once on the new thread; returns what it found
//              or null with `failure` set
//     release  void(Found*), called on that thread with a non-null result nobody waits for any
//              longer
// Returns the lookup's result (the caller owns it) or null: after a failed lookup with its
// failure in `cause`, after the deadline with `cause` untouched, or when no thread could be
// started with the C library's cause.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/errors.h"

template <typename Found, typename Lookup, typename Release>
Found* LookUpWithin(Lookup lookup, Release release, std::chrono::steady_clock::time_point deadline,
                    SystemCause& cause) {
  struct Handover {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    Found* result = nullptr;
    SystemCause failure;
  };
  auto handover = std::make_shared<Handover>();
  try {
    std::thread([handover, lookup = std::move(lookup), release = std::move(release)]() mutable {
      SystemCause failure;
      Found* found = lookup(failure);
      std::lock_guard<std::mutex> lock(handover->mutex);
      if (handover->abandoned) {
        if (found) release(found);
      } else {
        handover->result = found;
        handover->failure = std::move(failure);
      }
      handover->finished = true;
      handover->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    cause = ErrnoCause(e.code().value());
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(handover->mutex);
  if (!handover->done.wait_until(lock, deadline, [&] { return handover->finished; })) {
    handover->abandoned = true;
    return nullptr;
  }
  cause = handover->failure;
  return handover->result;
}
