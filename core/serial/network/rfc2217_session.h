#pragma once
// The client side of a Com Port Control (RFC 2217) session over Telnet, without any socket:
// bytes from the server go in, serial data, modem states, the server's answers and the bytes to
// send back come out. The device that owns the socket feeds it; tests and the fuzz target feed
// it directly.
//
// Options: COM-PORT-OPTION (we will), BINARY and SUPPRESS-GO-AHEAD (both ways). Every other
// option the server offers or asks for is refused, once per option and direction, so a server
// that repeats itself cannot make us send without end.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serial/network/telnet_parser.h"

enum class ComPortAnswer { kPending, kAccepted, kRefused };

// A server's answer to one of our Com Port Control requests (SET-BAUDRATE and the like):
// the client command it answers and the value the server reports.
struct ComPortReply {
  std::uint8_t command = 0;
  std::string value;
};

struct SessionInput {
  std::string data;                       // serial data, 0xFF doubling undone
  std::string reply;                      // to send to the server, in order
  std::vector<std::uint8_t> modemStates;  // NOTIFY-MODEMSTATE values, in order
  std::vector<ComPortReply> replies;
};

class Rfc2217Session {
 public:
  // The option requests that open the session.
  std::string Start();
  void Receive(std::string_view bytes, SessionInput& in);

  // Whether the server took COM-PORT-OPTION: until it has, the port is only a data pipe.
  ComPortAnswer ComPort() const { return comPort_; }
  unsigned long CutOffSubnegotiations() const { return parser_.CutOff(); }

  // IAC SB COM-PORT-OPTION command value IAC SE, with 0xFF in the value doubled.
  static std::string Request(std::uint8_t command, std::string_view value);
  static std::string Request(std::uint8_t command, std::uint8_t value);
  // Serial data as it goes on the wire: every 0xFF doubled.
  static std::string EscapeData(std::string_view data);
  // SET-BAUDRATE's value: four bytes, most significant first.
  static std::string BaudRateValue(std::uint32_t baud);

 private:
  enum class OptionState : std::uint8_t { kNo, kWantYes, kYes };
  struct Side {
    OptionState state[256] = {};
    std::bitset<256> refused;  // already answered with a refusal
  };

  void HandleOption(std::uint8_t verb, std::uint8_t option, SessionInput& in);
  void HandleSubnegotiation(const TelnetCommand& command, SessionInput& in);
  void Answer(std::uint8_t verb, std::uint8_t option, SessionInput& in);
  static bool Supported(std::uint8_t option);

  TelnetParser parser_;
  Side us_;    // options we perform (answered by DO / DONT)
  Side them_;  // options the server performs (answered by WILL / WONT)
  ComPortAnswer comPort_ = ComPortAnswer::kPending;
  unsigned answersLeft_ = 1024;  // a server that toggles options cannot keep us sending
};
