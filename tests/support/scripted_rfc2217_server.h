/*
 * Runs a loopback Telnet server on a kernel-chosen port, with one background thread that
 * alternates between accepting a client and serving it until that client goes or the stop eventfd
 * fires. Each batch of received bytes is split by a TelnetParser into data and commands. Both are
 * appended under mutex_ and announced on changed_, which is what the Wait methods block on. Only
 * after that does the thread send the standard answer and call onRequest. Sends from the test and
 * from the serving thread share sendMutex_, so a newly accepted client can replace clientFd_ while
 * a send is in progress.
 */
#pragma once
// A Telnet/RFC 2217 server on 127.0.0.1 whose behaviour a test sets: how it answers
// COM-PORT-OPTION, whether it acknowledges requests, what it sends and when it hangs up. It takes
// one client, records every command and data byte that client sends, and lets the test send
// raw bytes (data, modem states, broken sequences) at any moment.
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/network/telnet_codes.h"
#include "serial/network/telnet_parser.h"

class ScriptedRfc2217Server {
 public:
  enum class ComPortAnswer { kAccept, kRefuse, kSilent };
  struct Behaviour {
    ComPortAnswer comPort = ComPortAnswer::kAccept;
    bool acknowledgeSettings = true;  // SET-BAUDRATE ... STOPSIZE, masks, purge
    bool acknowledgeControl = true;   // SET-CONTROL (ser2net on a pty never does)
    // Called for each client sub-negotiation after the standard answer; may send or hang up.
    std::function<void(ScriptedRfc2217Server&, const TelnetCommand&)> onRequest;
  };

  // The address is zeroed, so port 0 lets the kernel choose a free port, which getsockname then
  // reads back. The thread starts last, so Serve sees every descriptor already set.
  explicit ScriptedRfc2217Server(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listenFd_, 4);
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
  }

  // Waking the stop eventfd ends whichever poll the thread is in. Joining before closing means the
  // thread never polls a closed descriptor.
  ~ScriptedRfc2217Server() {
    const std::uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    thread_.join();
    if (clientFd_ >= 0) close(clientFd_);
    close(listenFd_);
    close(stopFd_);
  }

  std::string PortName() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
  std::uint16_t Port() const { return port_; }

  // With no client the bytes are dropped. MSG_NOSIGNAL makes a send to a gone client fail instead
  // of raising SIGPIPE, and the result is ignored.
  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (clientFd_ >= 0) (void)!send(clientFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void SendModemState(std::uint8_t state) {
    Send(SubNegotiation(com_port::kNotifyModemState + com_port::kServerOffset, std::string(1, char(state))));
  }
  // shutdown keeps the descriptor valid, so ServeClient's recv returns 0 and clientFd_ is closed
  // only when replaced or at destruction.
  void HangUp() {
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (clientFd_ >= 0) shutdown(clientFd_, SHUT_RDWR);
  }

  // Value bytes equal to IAC are doubled, so a one-byte value 0xFF goes out as two 0xFF bytes
  // before the closing IAC SE.
  static std::string SubNegotiation(int command, const std::string& value) {
    std::string out{char(telnet::kIac), char(telnet::kSb), char(telnet::kOptionComPort), char(command)};
    for (const char c : value) {
      out += c;
      if (std::uint8_t(c) == telnet::kIac) out += c;
    }
    return out + char(telnet::kIac) + char(telnet::kSe);
  }

  // Waits (up to `limit`) until the client has sent a sub-negotiation with this command and
  // value, or, with an empty value, any value. Returns whether it came.
  bool WaitForRequest(std::uint8_t command, const std::string& value = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // An empty value matches any value of that command, so this returns as soon as one such
    // request is recorded.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return CountLocked(command, value) > 0; });
  }
  int CountRequests(std::uint8_t command, const std::string& value = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(command, value);
  }
  std::vector<TelnetCommand> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  bool WaitForData(const std::string& data, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return data_.find(data) != std::string::npos; });
  }
  bool WaitForClientGone(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return clientGone_; });
  }
  std::string Data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  int Accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
  }

 private:
  // The first payload byte is the COM-PORT command code and the rest is compared as the value.
  // Callers hold mutex_.
  int CountLocked(std::uint8_t command, const std::string& value) const {
    int n = 0;
    for (const TelnetCommand& c : commands_)
      if (c.verb == telnet::kSb && c.option == telnet::kOptionComPort && !c.payload.empty() &&
          std::uint8_t(c.payload[0]) == command && (value.empty() || c.payload.substr(1) == value))
        ++n;
    return n;
  }

  void Answer(const TelnetCommand& command) {
    using namespace telnet;
    // kSilent sends neither DO nor DONT, leaving the client to time out its negotiation.
    if (command.verb == kWill && command.option == kOptionComPort) {
      if (behaviour_.comPort == ComPortAnswer::kAccept) Send({char(kIac), char(kDo), char(kOptionComPort)});
      if (behaviour_.comPort == ComPortAnswer::kRefuse) Send({char(kIac), char(kDont), char(kOptionComPort)});
      return;
    }
    if (command.verb != kSb || command.option != kOptionComPort || command.payload.empty()) return;
    const std::uint8_t code = std::uint8_t(command.payload[0]);
    // SET-CONTROL is governed by acknowledgeControl and every other code by acknowledgeSettings;
    // an acknowledgement echoes the value under code plus kServerOffset.
    const bool control = code == com_port::kSetControl;
    if (control ? behaviour_.acknowledgeControl : behaviour_.acknowledgeSettings)
      Send(SubNegotiation(code + com_port::kServerOffset, command.payload.substr(1)));
  }

  void Serve() {
    pollfd waitAccept[] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
      // A failed poll or accept is retried, and the stop eventfd is checked before accepting.
      if (poll(waitAccept, 2, -1) < 0) continue;
      if (waitAccept[1].revents) return;
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> lock(sendMutex_);
        // A second client replaces the first, whose descriptor is closed under sendMutex_ so no
        // Send uses it meanwhile.
        if (clientFd_ >= 0) close(clientFd_);
        clientFd_ = fd;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++accepted_;
        clientGone_ = false;
      }
      if (!ServeClient(fd)) return;
    }
  }

  // False when the server is to stop.
  bool ServeClient(int fd) {
    // A fresh parser per client means no half-parsed sequence carries over from an earlier
    // connection.
    TelnetParser parser;
    char buffer[4096];
    for (;;) {
      pollfd fds[] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return false;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // End of stream and receive errors alike count as the client leaving; Serve then waits for
      // the next one.
      if (n <= 0) {
        HangUp();  // answer the client's end with ours, as real servers do
        std::lock_guard<std::mutex> lock(mutex_);
        clientGone_ = true;
        changed_.notify_all();
        return true;
      }
      std::string data;
      std::vector<TelnetCommand> commands;
      parser.Feed(std::string_view(buffer, std::size_t(n)), data, commands);
      {
        // The request is published before it is answered, so a test woken by WaitForRequest may
        // run ahead of the reply.
        std::lock_guard<std::mutex> lock(mutex_);
        data_ += data;
        commands_.insert(commands_.end(), commands.begin(), commands.end());
        changed_.notify_all();
      }
      for (const TelnetCommand& command : commands) {
        Answer(command);
        // onRequest sees every sub-negotiation whatever its option. It runs on this thread without
        // mutex_ held, so it can call Send or HangUp.
        if (behaviour_.onRequest && command.verb == telnet::kSb) behaviour_.onRequest(*this, command);
      }
    }
  }

  Behaviour behaviour_;
  int listenFd_ = -1;
  int stopFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  // Guards clientFd_ between this thread's accept and the test's Send or HangUp.
  std::mutex sendMutex_;
  int clientFd_ = -1;
  // Guards commands_, data_, clientGone_ and accepted_; changed_ is notified when data, commands
  // or clientGone_ change.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TelnetCommand> commands_;
  std::string data_;
  bool clientGone_ = false;
  int accepted_ = 0;
};
