#pragma once
// The layer's receive buffer: bytes collected by the layer's thread, taken by ReadText on the UI
// thread. Holds at most kReceiveBufferSize bytes (more are dropped) and tells when it reaches
// the 80 per cent mark, once per crossing.
#include <cstddef>
#include <mutex>
#include <string>

#include "serial/serial_port.h"

class ReceiveBuffer {
 public:
  // Keeps what fits; true when this brought the buffer up to the 80 per cent mark from below.
  bool Append(const std::string& bytes);
  // At most `count` bytes from the front.
  std::string Take(std::size_t count);
  void Clear();
  std::size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
  bool belowMark_ = true;
};
