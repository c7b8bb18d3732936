// The network port's Winsock connection for real, against a listening socket of the test's own on
// 127.0.0.1: bytes both ways, the receiver woken by a stop, by a break and by the server's close,
// and a refused connection reported with Winsock's own error.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "serial/network/tcp_connection.h"

namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 at a port the system picks; Accept() takes one client.
class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
  }
  ~LoopbackServer() {
    if (client_ != INVALID_SOCKET) closesocket(client_);
    closesocket(listener_);
    WSACleanup();
  }
  NetworkPortAddress Address() const { return NetworkPortAddress{"127.0.0.1", port_}; }
  bool Accept() {
    client_ = accept(listener_, nullptr, nullptr);
    return client_ != INVALID_SOCKET;
  }
  void Send(const std::string& bytes) { send(client_, bytes.data(), static_cast<int>(bytes.size()), 0); }
  std::string ReceiveSome() {
    char buffer[256];
    const int n = recv(client_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  void Close() {
    closesocket(client_);
    client_ = INVALID_SOCKET;
  }
  std::uint16_t Port() const { return port_; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

struct Connected {
  LoopbackServer server;
  std::unique_ptr<TcpConnection> connection;
  Connected() {
    connection = ConnectWithin(server.Address(), 10s);
    if (connection && !server.Accept()) connection.reset();
    if (connection && !connection->PrepareStop()) connection.reset();
  }
};

// What one Receive() call ends with, from a thread of its own.
std::future<std::pair<TcpConnection::Received, std::string>> ReceiveOnce(TcpConnection& connection) {
  return std::async(std::launch::async, [&connection] {
    char buffer[256];
    std::size_t count = 0;
    const auto what = connection.Receive(buffer, sizeof buffer, count);
    return std::make_pair(what, std::string(buffer, what == TcpConnection::Received::kBytes ? count : 0));
  });
}

TEST(Win32TcpConnection, BytesGoBothWays) {
  Connected c;
  ASSERT_TRUE(c.connection);
  auto received = ReceiveOnce(*c.connection);
  c.server.Send("\xFF\xFA\x2C");
  const auto [what, bytes] = received.get();
  EXPECT_EQ(what, TcpConnection::Received::kBytes);
  EXPECT_EQ(bytes, "\xFF\xFA\x2C");
  EXPECT_EQ(c.connection->SendSome("hello", TcpConnection::Clock::now() + 10s), 5u);
  std::string got;
  while (got.size() < 5) got += c.server.ReceiveSome();
  EXPECT_EQ(got, "hello");
}

// Each way of ending a wait that blocks with nothing arriving.
struct Ending {
  const char* what;
  void (*end)(Connected&);
  TcpConnection::Received expected;
};

class Win32TcpReceiverWakes : public ::testing::TestWithParam<Ending> {};

TEST_P(Win32TcpReceiverWakes, FromAWaitWithNothingArriving) {
  Connected c;
  ASSERT_TRUE(c.connection);
  auto received = ReceiveOnce(*c.connection);
  EXPECT_EQ(received.wait_for(50ms), std::future_status::timeout) << "returned with nothing to receive";
  GetParam().end(c);
  ASSERT_EQ(received.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(received.get().first, GetParam().expected);
  if (GetParam().expected == TcpConnection::Received::kStopped) {  // and it stays so
    EXPECT_EQ(ReceiveOnce(*c.connection).get().first, TcpConnection::Received::kStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, Win32TcpReceiverWakes,
    ::testing::Values(Ending{"stop", [](Connected& c) { c.connection->StopReceiving(); }, TcpConnection::Received::kStopped},
                      Ending{"break", [](Connected& c) { c.connection->Break(); }, TcpConnection::Received::kEnded},
                      Ending{"serverCloses", [](Connected& c) { c.server.Close(); }, TcpConnection::Received::kEnded}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Win32TcpConnection, ARefusedConnectionSaysWhatWinsockSaid) {
  std::uint16_t closedPort = 0;
  {
    LoopbackServer gone;  // a port that was just free: nothing listens there any more
    closedPort = gone.Port();
  }
  SystemCause cause;
  EXPECT_EQ(ConnectWithin(NetworkPortAddress{"127.0.0.1", closedPort}, 10s, &cause), nullptr);
  EXPECT_EQ(cause.kind, SystemCause::Kind::Windows);
  EXPECT_EQ(cause.code, WSAECONNREFUSED);
  EXPECT_FALSE(cause.text.empty());
}

TEST(Win32TcpConnection, AFinishedConnectionDeliversWhatWasSentLast) {
  Connected c;
  ASSERT_TRUE(c.connection);
  ASSERT_EQ(c.connection->SendSome("last words", TcpConnection::Clock::now() + 10s), 10u);
  auto finished = std::async(std::launch::async, [&] { c.connection->FinishSending(10s); });
  std::string got;
  for (std::string part; got.size() < 10 && !(part = c.server.ReceiveSome()).empty();) got += part;
  EXPECT_EQ(got, "last words");
  EXPECT_EQ(c.server.ReceiveSome(), "");  // then the end of our direction
  c.server.Close();
  EXPECT_EQ(finished.wait_for(20s), std::future_status::ready);
}

}  // namespace
