// The network port's connection over POSIX sockets: getaddrinfo(3) within a time limit
// (timed_lookup.h), a non-blocking connect(2), poll(2), and an eventfd(2) that wakes the receiver.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/network/deadline.h"
#include "serial/network/tcp_connection.h"
#include "serial/network/timed_lookup.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A dead link (cable cut, server machine gone) is noticed by the kernel without any wake-up of
// ours: unanswered keep-alive probes or unacknowledged data end the connection.
constexpr int kKeepAliveIdleSeconds = 10;
// With 10 s of idle time, a probe every 5 s and 3 probes, a silent dead link is dropped roughly 25
// s after its last traffic.
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;
// Passed in milliseconds, as TCP_USER_TIMEOUT expects. Sent data left unacknowledged for 20 s ends
// the connection.
constexpr unsigned kUnacknowledgedLimitMs = 20000;

// EAI_SYSTEM means the real cause is in errno. Every other code is kept as a resolver error along
// with its gai_strerror text.
SystemCause ResolverCause(int code) {
  if (code == EAI_SYSTEM) return ErrnoCause(errno);
  return SystemCause{SystemCause::Kind::Resolver, code, gai_strerror(code)};
}

// Runs getaddrinfo through LookUpWithin, so the lookup is bounded by the same deadline as the
// connect. On failure it returns null with `cause` set. On success the caller frees the list with
// freeaddrinfo.
addrinfo* ResolveWithin(const NetworkPortAddress& address, Clock::time_point deadline, SystemCause& cause) {
  const auto lookup = [host = address.host, service = std::to_string(address.port)](SystemCause& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always the decimal port number, so no service-name lookup happens.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
      failure = ResolverCause(code);
      return static_cast<addrinfo*>(nullptr);
    }
    return found;
  };
  return LookUpWithin<addrinfo>(lookup, [](addrinfo* found) { freeaddrinfo(found); }, deadline, cause);
}

void SetOptions(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a line change goes out at once
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof kKeepAliveIdleSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof kKeepAliveIntervalSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedLimitMs, sizeof kUnacknowledgedLimitMs);
}

// Tries one resolved address on a non-blocking socket. It returns the descriptor once connected,
// or -1 with `cause` set, after closing the socket. A pending connect (EINPROGRESS) is finished by
// waiting for writability until the deadline and then reading SO_ERROR.
int ConnectOne(const addrinfo& candidate, Clock::time_point deadline, SystemCause& cause) {
  const int fd = socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        candidate.ai_protocol);
  if (fd < 0) {
    cause = ErrnoCause(errno);
    return -1;
  }
  if (connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0) return fd;
  const int connectError = errno;
  cause = connectError == EINPROGRESS ? SystemCause{} : ErrnoCause(connectError);  // none: no answer in time
  if (connectError == EINPROGRESS) {
    for (;;) {
      pollfd writable{fd, POLLOUT, 0};
      const int ready = poll(&writable, 1, MillisecondsLeft(deadline));
      // After a signal, the wait restarts with only the time left, not the full limit.
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;  // no answer in time
      int error = 0;
      socklen_t length = sizeof error;
      // Writability alone is not success. SO_ERROR tells a finished connect (0) from a refused or
      // unreachable one.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
      if (error != 0) cause = ErrnoCause(error);
      break;  // refused, unreachable
    }
  }
  close(fd);
  return -1;
}

// Owns the socket and, once PrepareStop has run, an eventfd; the destructor closes both.
class PosixTcpConnection final : public TcpConnection {
 public:
  explicit PosixTcpConnection(int fd) : fd_(fd) {}
  ~PosixTcpConnection() override {
    close(fd_);
    if (stopFd_ >= 0) close(stopFd_);
  }
  PosixTcpConnection(const PosixTcpConnection&) = delete;
  PosixTcpConnection& operator=(const PosixTcpConnection&) = delete;

  // Receive's stop entry works only after this has created the eventfd. While stopFd_ is -1, poll
  // ignores that entry.
  bool PrepareStop() override {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return stopFd_ >= 0;
  }

  // Returns kBytes with `count` set, kStopped once StopReceiving has signalled the eventfd, or
  // kEnded on end of stream, a socket error or a failed poll. The stop is checked first, so it
  // wins over data that arrived at the same moment.
  Received Receive(char* buffer, std::size_t size, std::size_t& count) override {
    for (;;) {
      pollfd fds[] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      const int ready = poll(fds, 2, -1);  // blocks until the server sends or we stop
      if (ready < 0) {
        if (errno == EINTR) continue;
        return Received::kEnded;
      }
      if (fds[1].revents) return Received::kStopped;
      const ssize_t n = recv(fd_, buffer, size, 0);
      // Readiness that yields no data (EAGAIN on the non-blocking socket) just goes back to poll.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Received::kEnded;  // the server closed, or the connection broke
      count = static_cast<std::size_t>(n);
      return Received::kBytes;
    }
  }

  // Adds 1 to the eventfd's counter, which makes it readable. Nothing reads it back, so every
  // later Receive returns kStopped at once.
  void StopReceiving() override {
    const std::uint64_t one = 1;
    while (write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  // Sends as much as the kernel takes. When the send buffer is full, it waits for room until the
  // deadline. It returns the count sent, or 0 on timeout, error or a closed connection.
  // MSG_NOSIGNAL keeps a broken connection from raising SIGPIPE.
  std::size_t SendSome(std::string_view bytes, Clock::time_point deadline) override {
    for (;;) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd room{fd_, POLLOUT, 0};
        const int ready = poll(&room, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // Room without POLLERR or POLLHUP means the send is retried. An error, a hang-up, a
        // timeout or a failed poll falls through to return 0.
        if (ready > 0 && !(room.revents & (POLLERR | POLLHUP))) continue;
      }
      return 0;
    }
  }

  // Shuts down both directions. A Receive blocked in poll then wakes, and recv returns 0, so it
  // reports kEnded.
  void Break() override { shutdown(fd_, SHUT_RDWR); }

  // Half-closes so the server sees the end of the data. It then reads and discards until the
  // server closes, an error occurs or `limit` passes, before the caller goes on to close the
  // descriptor.
  void FinishSending(milliseconds limit) override {
    shutdown(fd_, SHUT_WR);
    const auto deadline = Clock::now() + limit;
    char discard[4096];
    for (;;) {
      pollfd readable{fd_, POLLIN, 0};
      const int ready = poll(&readable, 1, MillisecondsLeft(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = recv(fd_, discard, sizeof discard, 0);
      if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) break;
    }
  }

 private:
  const int fd_;
  int stopFd_ = -1;  // eventfd: the receiver is to end
};

}  // namespace

// Resolves and connects within one shared `limit`. Each resolved address is tried in order until
// one connects or the deadline passes, and `cause` (when given) receives the last failure. With
// 3000 ms and a 1000 ms lookup, the connect attempts share the remaining 2000 ms.
std::unique_ptr<TcpConnection> ConnectWithin(const NetworkPortAddress& address, milliseconds limit,
                                             SystemCause* cause) {
  const auto deadline = Clock::now() + limit;
  SystemCause failure;
  addrinfo* found = ResolveWithin(address, deadline, failure);
  if (!found) {
    if (cause) *cause = failure;
    return nullptr;
  }
  int fd = -1;
  for (const addrinfo* candidate = found; candidate && fd < 0; candidate = candidate->ai_next) {
    // A candidate that timed out has used up the deadline, so the remaining addresses are skipped.
    if (Clock::now() >= deadline) break;
    fd = ConnectOne(*candidate, deadline, failure);
  }
  if (fd < 0 && cause) *cause = failure;
  freeaddrinfo(found);
  if (fd < 0) return nullptr;
  SetOptions(fd);
  return std::make_unique<PosixTcpConnection>(fd);
}
