#pragma once
// The waits between attempts to reach a network serial port's server again after its connection
// dropped: short at first (a server restarting is back within seconds), doubling after every
// failed attempt up to a cap, so that a lane whose server is gone for hours costs one connection
// attempt every half minute and never floods the network.
#include <chrono>

class ReconnectBackoff {
 public:
  struct Limits {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds cap{30000};
  };
  ReconnectBackoff() : ReconnectBackoff(Limits{}) {}
  explicit ReconnectBackoff(Limits limits) : limits_(limits), next_(limits.first) {}

  // The wait before the next attempt; each call doubles the one after it, up to the cap.
  std::chrono::milliseconds Next() {
    const std::chrono::milliseconds wait = next_;
    next_ = next_ * 2 > limits_.cap ? limits_.cap : next_ * 2;
    return wait;
  }

 private:
  Limits limits_;
  std::chrono::milliseconds next_;
};
