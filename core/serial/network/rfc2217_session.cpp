/*
 * Client side of Telnet option negotiation and Com Port Control framing. Start queues WILL for
 * COM-PORT-OPTION, BINARY and SUPPRESS-GO-AHEAD, and DO for the latter two. Receive runs the
 * server's bytes through the parser and hands each command to HandleOption or
 * HandleSubnegotiation, which fill the caller's SessionInput. The per-side option states and
 * refusal bits persist across Receive calls, so Start must come first: its kWantYes marks make the
 * server's matching WILL or DO count as an answer rather than a fresh request. The static builders
 * frame outgoing requests and data.
 */
#include "serial/network/rfc2217_session.h"

#include "serial/network/telnet_codes.h"

using namespace telnet;

namespace {

// Three bytes: IAC, the verb, the option.
std::string Command(std::uint8_t verb, std::uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

bool Rfc2217Session::Supported(std::uint8_t option) {
  return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

std::string Rfc2217Session::Start() {
  std::string out;
  for (const std::uint8_t option : {kOptionComPort, kOptionBinary, kOptionSuppressGoAhead}) {
    us_.state[option] = OptionState::kWantYes;
    out += Command(kWill, option);
  }
  for (const std::uint8_t option : {kOptionBinary, kOptionSuppressGoAhead}) {
    them_.state[option] = OptionState::kWantYes;
    out += Command(kDo, option);
  }
  return out;
}

void Rfc2217Session::Answer(std::uint8_t verb, std::uint8_t option, SessionInput& in) {
  // One budget for the whole session: once it reaches zero, option states still change but nothing
  // more is queued to send.
  if (answersLeft_ == 0) return;
  --answersLeft_;
  in.reply += Command(verb, option);
}

void Rfc2217Session::HandleOption(std::uint8_t verb, std::uint8_t option, SessionInput& in) {
  // WILL/WONT speak of the server's side, DO/DONT of ours.
  const bool aboutThem = verb == kWill || verb == kWont;
  const bool enable = verb == kWill || verb == kDo;
  Side& side = aboutThem ? them_ : us_;
  OptionState& state = side.state[option];
  const std::uint8_t yes = aboutThem ? kDo : kWill;
  const std::uint8_t no = aboutThem ? kDont : kWont;

  if (enable) {
    // An enable for an option already on is a repeat; answering it would start the exchange again.
    if (state == OptionState::kYes) return;  // already so: no answer, or we would loop
    if (!Supported(option)) {
      if (!side.refused[option]) {
        side.refused[option] = true;
        Answer(no, option, in);
      }
      return;
    }
    // From kNo the server is asking, so we agree; from kWantYes its enable confirms our own
    // request and needs no reply.
    if (state == OptionState::kNo) Answer(yes, option, in);  // kWantYes: this is the answer
    state = OptionState::kYes;
  } else {
    if (state == OptionState::kNo) return;
    // Only an option that was on is acknowledged; a disable that meets kWantYes is the server
    // refusing our request.
    if (state == OptionState::kYes) Answer(no, option, in);  // kWantYes: a refusal, no answer
    state = OptionState::kNo;
  }
  // Only our side's COM-PORT-OPTION sets the answer. For example, after Start, DONT
  // COM-PORT-OPTION moves kWantYes to kNo with no reply, and comPort_ becomes kRefused.
  if (!aboutThem && option == kOptionComPort)
    comPort_ = state == OptionState::kYes ? ComPortAnswer::kAccepted : ComPortAnswer::kRefused;
}

void Rfc2217Session::HandleSubnegotiation(const TelnetCommand& command, SessionInput& in) {
  if (command.option != kOptionComPort || command.payload.empty()) return;
  const auto code = static_cast<std::uint8_t>(command.payload[0]);
  // Server codes are client codes plus kServerOffset; subtracting it gives the request being
  // answered.
  if (code < com_port::kServerOffset) return;  // a client's command: not for us
  const auto answered = static_cast<std::uint8_t>(code - com_port::kServerOffset);
  const std::string value = command.payload.substr(1);
  if (answered == com_port::kNotifyModemState) {
    // A notification with no value byte carries no state and is dropped.
    if (!value.empty()) in.modemStates.push_back(static_cast<std::uint8_t>(value[0]));
    return;
  }
  // Answers to our requests; line-state notifications and flow-control suspends are not
  // used by this port.
  const bool answer = answered <= com_port::kSetControl ||
                      (answered >= com_port::kSetLineStateMask && answered <= com_port::kPurgeData);
  // Each reply keeps its value as received, so the device can compare it with what it asked for.
  if (answer) in.replies.push_back(ComPortReply{answered, value});
}

void Rfc2217Session::Receive(std::string_view bytes, SessionInput& in) {
  std::vector<TelnetCommand> commands;
  parser_.Feed(bytes, in.data, commands);
  for (const TelnetCommand& command : commands) {
    if (command.verb == kSb) {
      HandleSubnegotiation(command, in);
    } else {
      HandleOption(command.verb, command.option, in);
    }
  }
}

std::string Rfc2217Session::EscapeData(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (const char c : data) {
    out.push_back(c);
    // An IAC byte is doubled so the server reads it as data: 41 FF becomes 41 FF FF.
    if (static_cast<std::uint8_t>(c) == kIac) out.push_back(c);
  }
  return out;
}

std::string Rfc2217Session::Request(std::uint8_t command, std::string_view value) {
  std::string out{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kOptionComPort),
                  static_cast<char>(command)};
  out += EscapeData(value);
  out += static_cast<char>(kIac);
  out += static_cast<char>(kSe);
  return out;
}

std::string Rfc2217Session::Request(std::uint8_t command, std::uint8_t value) {
  return Request(command, std::string(1, static_cast<char>(value)));
}

// For example, 115200 is 0x0001C200, which gives the bytes 00 01 C2 00.
std::string Rfc2217Session::BaudRateValue(std::uint32_t baud) {
  return std::string{static_cast<char>(baud >> 24), static_cast<char>(baud >> 16), static_cast<char>(baud >> 8),
                     static_cast<char>(baud)};
}
