/*
 * Opens a TCP connection to a network port's host and port within one time limit. Name resolution
 * runs on a detached thread and is waited for up to the deadline. Each resolved address is then
 * tried in order with a non-blocking connect, waited on with poll. The first socket that connects
 * gets low-latency and dead-link options and is returned; otherwise -1 comes back with the last
 * cause seen.
 */
#include "serial/network/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/network/deadline.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A dead link (cable cut, server machine gone) is noticed by the kernel without any wake-up of
// ours: unanswered keep-alive probes or unacknowledged data end the connection.
constexpr int kKeepAliveIdleSeconds = 10;
// After 10 idle seconds, probes go out every 5 seconds.
constexpr int kKeepAliveIntervalSeconds = 5;
// Three unanswered probes end the connection, so a silent dead link is dropped about 25 seconds
// after the last traffic.
constexpr int kKeepAliveProbes = 3;
// Sent data left unacknowledged for 20 seconds ends the connection, even while keep-alive is not
// probing.
constexpr unsigned kUnacknowledgedLimitMs = 20000;

// getaddrinfo has no time limit of its own, so it runs on a thread of its own; when the limit
// passes first, the thread is left to finish and frees what it found.
struct Resolution {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // Set by the waiter when the deadline passes first; the thread then frees the result itself
  // instead of handing it over.
  bool abandoned = false;
  addrinfo* result = nullptr;
  SystemCause failure;  // why nothing was found
};

SystemCause ResolverCause(int code) {
  if (code == EAI_SYSTEM) return ErrnoCause(errno);
  return SystemCause{SystemCause::Kind::Resolver, code, gai_strerror(code)};
}

addrinfo* ResolveWithin(const NetworkPortAddress& address, Clock::time_point deadline, SystemCause& cause) {
  // Shared so the state outlives this call when the detached thread finishes late.
  auto resolution = std::make_shared<Resolution>();
  // Copied so the thread never reads from the caller's address after this function has returned.
  const std::string host = address.host;
  const std::string service = std::to_string(address.port);
  try {
    std::thread([resolution, host, service] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      addrinfo* found = nullptr;
      SystemCause failure;
      if (const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
        // Cleared so a failed lookup never hands over or frees whatever was left in found.
        found = nullptr;
        failure = ResolverCause(code);
      }
      std::lock_guard<std::mutex> lock(resolution->mutex);
      if (resolution->abandoned) {
        if (found) freeaddrinfo(found);
      } else {
        resolution->result = found;
        resolution->failure = std::move(failure);
      }
      resolution->finished = true;
      resolution->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    cause = ErrnoCause(e.code().value());
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(resolution->mutex);
  // Both sides decide under the same mutex, so exactly one of them owns the addrinfo list: the
  // thread when abandoned, the caller otherwise.
  if (!resolution->done.wait_until(lock, deadline, [&] { return resolution->finished; })) {
    resolution->abandoned = true;
    return nullptr;
  }
  // After a successful lookup the failure stays default-constructed.
  cause = resolution->failure;
  return resolution->result;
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

int ConnectOne(const addrinfo& candidate, Clock::time_point deadline, SystemCause& cause) {
  // Non-blocking, so connect returns at once with EINPROGRESS and poll bounds the wait.
  const int fd = socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        candidate.ai_protocol);
  if (fd < 0) {
    cause = ErrnoCause(errno);
    return -1;
  }
  if (connect(fd, candidate.ai_addr, candidate.ai_addrlen) == 0) return fd;
  const int connectError = errno;
  // An empty cause means the attempt only ran out of time.
  cause = connectError == EINPROGRESS ? SystemCause{} : ErrnoCause(connectError);  // none: no answer in time
  if (connectError == EINPROGRESS) {
    for (;;) {
      pollfd writable{fd, POLLOUT, 0};
      const int ready = poll(&writable, 1, MillisecondsLeft(deadline));
      // A signal interrupting poll is not a failure; wait again.
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;  // no answer in time
      int error = 0;
      socklen_t length = sizeof error;
      // A writable socket with SO_ERROR at zero has finished connecting.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
      if (error != 0) cause = ErrnoCause(error);
      break;  // refused, unreachable
    }
  }
  close(fd);
  return -1;
}

}  // namespace

int ConnectWithin(const NetworkPortAddress& address, milliseconds limit, SystemCause* cause) {
  const auto deadline = Clock::now() + limit;
  SystemCause failure;
  addrinfo* found = ResolveWithin(address, deadline, failure);
  if (!found) {
    if (cause) *cause = failure;
    return -1;
  }
  int fd = -1;
  // failure keeps the cause from the last address tried.
  for (const addrinfo* candidate = found; candidate && fd < 0; candidate = candidate->ai_next) {
    // Resolution and every attempt share one deadline: with a 2000 ms limit and a 1500 ms lookup,
    // all addresses share the remaining 500 ms.
    if (Clock::now() >= deadline) break;
    fd = ConnectOne(*candidate, deadline, failure);
  }
  if (fd < 0 && cause) *cause = failure;
  freeaddrinfo(found);
  // The options are applied only to the socket that connected.
  if (fd >= 0) SetOptions(fd);
  return fd;
}
