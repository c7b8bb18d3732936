/*
 * All members lock mutex_, so the layer's thread can append while the UI thread takes, clears or
 * reads the size.
 */
#include "serial/receive_buffer.h"

#include <algorithm>

bool ReceiveBuffer::Append(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only Append adds bytes, and it never goes past kReceiveBufferSize, so room cannot wrap.
  const std::size_t room = kReceiveBufferSize - bytes_.size();
  bytes_.append(bytes, 0, std::min(room, bytes.size()));
  // After the mark is reported, belowMark_ stays false until Take or Clear brings the size back
  // under the mark.
  if (!belowMark_ || bytes_.size() < kReceive80PercentMark) return false;
  belowMark_ = false;
  return true;
}

std::string ReceiveBuffer::Take(std::size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t taken = std::min(count, bytes_.size());
  std::string front = bytes_.substr(0, taken);
  bytes_.erase(0, taken);
  if (bytes_.size() < kReceive80PercentMark) belowMark_ = true;
  return front;
}

void ReceiveBuffer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.clear();
  belowMark_ = true;
}

std::size_t ReceiveBuffer::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_.size();
}
