#pragma once
// A serial port on a device server across the network, reached by Telnet with Com Port Control
// (RFC 2217): ser2net, serial device servers, pyserial's server.
//
// Opening connects, negotiates the options and sets the line up, all within time limits, so a
// refusing, silent or unresolvable server is a missing port after a short, bounded wait. Once
// open, a thread of the device blocks on the socket (no wake-up while nothing arrives) and feeds
// the session: serial data, and modem states that become the same line events a local port
// reports. A connection that drops is reported as a hung-up tty is: IsHungUp() and kEventError.
//
// A server that refuses COM-PORT-OPTION leaves a plain data pipe: DTR and RTS requests succeed
// and drive nothing, no input line ever changes, and Notice() says so to the operator once.
//
// What real servers do that the RFC does not promise, and how this device copes:
// - ser2net in front of a device without modem lines (a pseudo-terminal) never answers
//   SET-CONTROL (DTR, RTS, flow control): those requests are sent and never waited for.
// - ser2net reads its device's lines about once a second: a change reaches us up to a second
//   late, and a pulse shorter than that only as the server's "changed" flag, which the tracker
//   turns into a change event (modem_state_tracker.h).
// - Servers send a modem state unasked, with their answers to the line settings and whenever
//   they like: what arrives before the port is open is the baseline, never an event.
// - An answer to a line setting that never comes is not waited for past the opening's limit;
//   one that names another value of the same size means the server could not take ours
//   (kSetCommState); one of another size is not read as a refusal.
// - A plain Telnet port refuses COM-PORT-OPTION: the data pipe above. A port that speaks no
//   Telnet (a raw TCP port) gives no answer we can read: a missing port once the negotiation
//   limit has passed.
// - Servers offer or ask for other Telnet options; each is refused once per option and
//   direction (rfc2217_session.h), so a server that keeps asking gets no endless answers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "serial/network/modem_state_tracker.h"
#include "serial/network/rfc2217_session.h"
#include "serial/network/tcp_connection.h"
#include "serial/network/telnet_codes.h"
#include "serial/serial_device.h"

struct NetworkDeviceOptions {
  // Opening runs on the UI thread: together these bound how long a dead server can hold it.
  std::chrono::milliseconds connectLimit{2000};      // resolving and connecting
  std::chrono::milliseconds negotiationLimit{1500};  // the server's answers while opening
  std::chrono::milliseconds closeLimit{300};         // for the server to see our last requests
};

class Rfc2217Device final : public SerialDevice {
 public:
  // Throws SerialError: kMissingPort for a malformed name, a host that does not resolve, refuses
  // or stays silent, or a connection lost while opening; kSetCommState when the server answers
  // the line settings with other values.
  static std::unique_ptr<Rfc2217Device> Open(const std::string& portName, const LineSettings& settings,
                                             NetworkDeviceOptions options = {});
  ~Rfc2217Device() override;
  Rfc2217Device(const Rfc2217Device&) = delete;
  Rfc2217Device& operator=(const Rfc2217Device&) = delete;

  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void Write(const std::string& bytes) override;
  std::string Read(std::size_t maxBytes) override;
  void Purge() override;
  ModemStatus GetModemStatus() override;
  unsigned WaitForEvents() override;
  void InterruptWait() override;
  bool IsHungUp() const override;
  std::string TakeNotice() override;

  // False when the server refused COM-PORT-OPTION: data only.
  bool ControlsLines() const { return controlsLines_; }

 private:
  using Clock = std::chrono::steady_clock;
  Rfc2217Device(std::unique_ptr<TcpConnection> connection, const std::string& portName,
                NetworkDeviceOptions options);
  void Negotiate(const LineSettings& settings);
  void ReadLoop();
  void Take(SessionInput& in);
  bool Send(const std::string& bytes, Clock::time_point deadline);
  void SendControl(std::uint8_t value, const char* failureText);
  void MarkLost();
  void StopReader();

  const NetworkDeviceOptions options_;
  const std::string portName_;
  const std::unique_ptr<TcpConnection> connection_;
  std::thread reader_;
  Rfc2217Session session_;  // the reader's, once it runs
  std::mutex sendMutex_;    // one request at a time on the wire

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ComPortAnswer comPort_ = ComPortAnswer::kPending;
  std::string received_;             // serial data not yet read
  unsigned events_ = kEventNone;     // line events not yet collected
  bool interrupted_ = false;
  bool reportingLines_ = false;      // false while opening: modem states are the baseline
  ModemStateTracker modem_;
  ComPortReply replies_[com_port::kPurgeData + 1];
  bool replied_[com_port::kPurgeData + 1] = {};

  std::atomic<bool> hungUp_{false};
  bool controlsLines_ = true;
  std::string notice_;
};

// The operator's text when the server refuses COM-PORT-OPTION.
std::string PlainDataPortNotice(const std::string& portName);
