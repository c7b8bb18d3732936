#pragma once
// The network port's TCP connection: everything it needs from the operating system's sockets, in
// one small seam (POSIX sockets in serial/network/posix/; another system gets a folder of its
// own beside it).
//
// Opening connects within a time limit, so that a name that does not resolve, a host that does
// not answer or a refusing server cannot freeze the caller. Once connected, one thread receives
// (blocking with no time limit, so nothing wakes while nothing arrives) and any thread sends; a
// receiver is woken for good by StopReceiving(), and Break() ends the connection under both.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/errors.h"
#include "serial/network/network_port_name.h"

class TcpConnection {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~TcpConnection() = default;  // closes the socket

  // Readies what StopReceiving() wakes a receiver with; false when the system gives none.
  virtual bool PrepareStop() = 0;

  enum class Received { kBytes, kEnded, kStopped };
  // Waits until the peer sends (kBytes, with `count` bytes put into `buffer`), the connection
  // ends or breaks (kEnded), or StopReceiving() has been called (kStopped; it stays so).
  virtual Received Receive(char* buffer, std::size_t size, std::size_t& count) = 0;
  virtual void StopReceiving() = 0;

  // Sends the first part of `bytes` the connection takes now, waiting until `deadline` for room;
  // how many bytes went, 0 when it is broken or took nothing in time.
  virtual std::size_t SendSome(std::string_view bytes, Clock::time_point deadline) = 0;

  // Ends the connection in both directions at once: a blocked Receive returns kEnded.
  virtual void Break() = 0;

  // Ends our direction and, until the peer closes or `limit` passes, discards what still
  // arrives, so that the close does not turn into a reset that could discard what we sent last.
  virtual void FinishSending(std::chrono::milliseconds limit) = 0;
};

// A connection with keep-alive and no send delay; none when the host does not resolve, refuses,
// or does not answer within `limit` (resolving and connecting together), and then `cause` (when
// given) says what the system said: the resolver's code, or the error of the last address tried
// (none when the limit ran out first). Connects only to the addresses of the host given, and
// never listens.
std::unique_ptr<TcpConnection> ConnectWithin(const NetworkPortAddress& address, std::chrono::milliseconds limit,
                                             SystemCause* cause = nullptr);
