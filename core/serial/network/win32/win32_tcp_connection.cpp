// The network port's connection over Winsock 2: getaddrinfo within a time limit (timed_lookup.h),
// a non-blocking connect with select(), and events (WSAEventSelect) on which the receiver waits
// together with the events that stop it or break the connection.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <memory>
#include <string>

#include "base/win32/unique_handle.h"
#include "base/win32/windows_text.h"
#include "serial/network/deadline.h"
#include "serial/network/tcp_connection.h"
#include "serial/network/timed_lookup.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A dead link (cable cut, server machine gone) is noticed by the system without any wake-up of
// ours: unanswered keep-alive probes or unacknowledged data end the connection (the figures of
// the POSIX part).
constexpr ULONG kKeepAliveIdleMs = 10000;
constexpr ULONG kKeepAliveIntervalMs = 5000;
constexpr DWORD kKeepAliveProbes = 3;
constexpr DWORD kUnacknowledgedLimitSeconds = 20;

// Winsock is started once for the process and left running until it ends.
bool WinsockStarted() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SystemCause LastSocketCause() { return WindowsCause(static_cast<std::uint32_t>(WSAGetLastError())); }

// Waits until `socket` may be written (a connect has ended, or there is room to send) or `deadline`
// passes; false when it timed out. `failed` is set when the socket reports an error instead (a
// refused connect shows only among select's exceptions).
bool WaitWritable(SOCKET socket, Clock::time_point deadline, bool& failed) {
  fd_set writable, errors;
  FD_ZERO(&writable);
  FD_ZERO(&errors);
  FD_SET(socket, &writable);
  FD_SET(socket, &errors);
  const int left = MillisecondsLeft(deadline);
  timeval timeout{left / 1000, (left % 1000) * 1000};
  if (select(0, nullptr, &writable, &errors, &timeout) <= 0) return false;
  failed = FD_ISSET(socket, &errors) != 0;
  return true;
}

addrinfo* ResolveWithin(const NetworkPortAddress& address, Clock::time_point deadline, SystemCause& cause) {
  const auto lookup = [host = address.host, service = std::to_string(address.port)](SystemCause& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // On Windows its codes are Winsock's own errors.
    if (const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
      failure = WindowsCause(static_cast<std::uint32_t>(code));
      return static_cast<addrinfo*>(nullptr);
    }
    return found;
  };
  return LookUpWithin<addrinfo>(lookup, [](addrinfo* found) { freeaddrinfo(found); }, deadline, cause);
}

void SetOptions(SOCKET socket) {
  const BOOL on = TRUE;
  const auto option = [](const auto& value) { return reinterpret_cast<const char*>(&value); };
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, option(on), sizeof on);  // a line change goes out at once
  tcp_keepalive keepAlive{1, kKeepAliveIdleMs, kKeepAliveIntervalMs};
  DWORD returned = 0;
  WSAIoctl(socket, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr, nullptr);
  // Windows 10 1703 and later; older systems keep their own count and limit.
#ifdef TCP_KEEPCNT
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, option(kKeepAliveProbes), sizeof kKeepAliveProbes);
#endif
#ifdef TCP_MAXRT
  setsockopt(socket, IPPROTO_TCP, TCP_MAXRT, option(kUnacknowledgedLimitSeconds), sizeof kUnacknowledgedLimitSeconds);
#endif
}

SOCKET ConnectOne(const addrinfo& candidate, Clock::time_point deadline, SystemCause& cause) {
  const SOCKET s = WSASocketW(candidate.ai_family, candidate.ai_socktype, candidate.ai_protocol, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    cause = LastSocketCause();
    return INVALID_SOCKET;
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    cause = LastSocketCause();
    closesocket(s);
    return INVALID_SOCKET;
  }
  if (connect(s, candidate.ai_addr, static_cast<int>(candidate.ai_addrlen)) == 0) return s;
  const int connectError = WSAGetLastError();
  cause = connectError == WSAEWOULDBLOCK ? SystemCause{} : WindowsCause(static_cast<std::uint32_t>(connectError));
  if (connectError == WSAEWOULDBLOCK) {
    bool failed = false;
    if (WaitWritable(s, deadline, failed)) {  // else no answer in time
      int error = 0;
      int length = sizeof error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      if (!failed && error == 0) return s;
      if (error != 0) cause = WindowsCause(static_cast<std::uint32_t>(error));  // refused, unreachable
    }
  }
  closesocket(s);
  return INVALID_SOCKET;
}

class Win32TcpConnection final : public TcpConnection {
 public:
  explicit Win32TcpConnection(SOCKET socket)
      : socket_(socket), broken_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), readable_(WSACreateEvent()) {
    WSAEventSelect(socket_, readable_, FD_READ | FD_CLOSE);
  }
  ~Win32TcpConnection() override {
    closesocket(socket_);
    WSACloseEvent(readable_);
  }
  Win32TcpConnection(const Win32TcpConnection&) = delete;
  Win32TcpConnection& operator=(const Win32TcpConnection&) = delete;

  bool PrepareStop() override {
    stop_ = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));  // manual reset: stopped stays so
    return stop_.Valid() && broken_.Valid() && readable_ != WSA_INVALID_EVENT;
  }

  Received Receive(char* buffer, std::size_t size, std::size_t& count) override {
    for (;;) {
      const HANDLE events[] = {stop_.Get(), broken_.Get(), readable_};  // the first signalled wins
      const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
      if (which == WAIT_OBJECT_0) return Received::kStopped;
      if (which != WAIT_OBJECT_0 + 2) return Received::kEnded;  // broken, or the wait failed
      WSANETWORKEVENTS happened{};
      WSAEnumNetworkEvents(socket_, readable_, &happened);  // resets the event; recv re-arms FD_READ
      const int n = recv(socket_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
      if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (n <= 0) return Received::kEnded;  // the server closed, or the connection broke
      count = static_cast<std::size_t>(n);
      return Received::kBytes;
    }
  }

  void StopReceiving() override { SetEvent(stop_.Get()); }

  std::size_t SendSome(std::string_view bytes, Clock::time_point deadline) override {
    for (;;) {
      const int n = send(socket_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30)), 0);
      if (n > 0) return static_cast<std::size_t>(n);
      bool failed = false;
      if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK && WaitWritable(socket_, deadline, failed) && !failed)
        continue;
      return 0;
    }
  }

  // A local shutdown wakes no event of Winsock's: the receiver is woken by ours.
  void Break() override {
    shutdown(socket_, SD_BOTH);
    SetEvent(broken_.Get());
  }

  // Waits on the same event as Receive (which has ended by now): the peer's close is recorded there
  // even when it came before this call.
  void FinishSending(milliseconds limit) override {
    shutdown(socket_, SD_SEND);
    const auto deadline = Clock::now() + limit;
    char discard[4096];
    for (;;) {
      const int n = recv(socket_, discard, sizeof discard, 0);
      if (n > 0) continue;
      if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) break;
      if (WaitForSingleObject(readable_, static_cast<DWORD>(MillisecondsLeft(deadline))) != WAIT_OBJECT_0) break;
      WSANETWORKEVENTS happened{};
      WSAEnumNetworkEvents(socket_, readable_, &happened);
    }
  }

 private:
  const SOCKET socket_;
  UniqueHandle stop_;    // the receiver is to end
  UniqueHandle broken_;  // Break() was called
  WSAEVENT readable_;    // bytes or the end arrived
};

}  // namespace

std::unique_ptr<TcpConnection> ConnectWithin(const NetworkPortAddress& address, milliseconds limit,
                                             SystemCause* cause) {
  if (!WinsockStarted()) {
    if (cause) *cause = WindowsCause(static_cast<std::uint32_t>(WSASYSNOTREADY));
    return nullptr;
  }
  const auto deadline = Clock::now() + limit;
  SystemCause failure;
  addrinfo* found = ResolveWithin(address, deadline, failure);
  if (!found) {
    if (cause) *cause = failure;
    return nullptr;
  }
  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* candidate = found; candidate && s == INVALID_SOCKET; candidate = candidate->ai_next) {
    if (Clock::now() >= deadline) break;
    s = ConnectOne(*candidate, deadline, failure);
  }
  if (s == INVALID_SOCKET && cause) *cause = failure;
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) return nullptr;
  SetOptions(s);
  return std::make_unique<Win32TcpConnection>(s);
}
