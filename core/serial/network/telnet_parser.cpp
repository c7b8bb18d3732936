/*
 * Runs a byte-by-byte state machine over each Feed call. state_ says what the next byte means,
 * verb_ holds a WILL, WONT, DO or DONT until its option byte arrives, and sub_ collects a
 * sub-negotiation until IAC SE. AfterIac decides what follows an IAC wherever one can start a
 * command. For example, 'A', 0xFF, 0xFF, 'B' gives the data A, 0xFF, B, and IAC WILL 3 gives the
 * command {kWill, 3}.
 */
#include "serial/network/telnet_parser.h"

#include "serial/network/telnet_codes.h"

using namespace telnet;

// Sets the next state from the byte after an IAC, and any command it does not keep sends the
// parser back to data.
void TelnetParser::AfterIac(std::uint8_t byte) {
  switch (byte) {
    case kIac:  // handled by the caller (data or payload byte)
      break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = State::kOption;
      return;
    case kSb:
      // Starts a fresh sub-negotiation, so nothing from an earlier unfinished one carries over.
      sub_ = TelnetCommand{kSb, 0, {}};
      state_ = State::kSubOption;
      return;
    default:  // NOP, GA, AYT, a stray SE and anything unknown: nothing for a serial port
      break;
  }
  state_ = State::kData;
}

void TelnetParser::Feed(std::string_view bytes, std::string& data, std::vector<TelnetCommand>& commands) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data.push_back(c);
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          data.push_back(c);
          state_ = State::kData;
        } else {
          AfterIac(byte);
        }
        break;
      case State::kOption:
        commands.push_back(TelnetCommand{verb_, byte, {}});
        state_ = State::kData;
        break;
      case State::kSubOption:
        if (byte == kIac) {  // IAC SB IAC: no option byte, nothing to keep
          state_ = State::kSubDiscardIac;
        } else {
          sub_.option = byte;
          state_ = State::kSub;
        }
        break;
      case State::kSub:
        if (byte == kIac) {
          state_ = State::kSubIac;
        } else if (sub_.payload.size() < kMaxSubnegotiation) {
          sub_.payload.push_back(c);
        } else {
          ++cutOff_;
          state_ = State::kSubDiscard;
        }
        break;
      case State::kSubIac:
        if (byte == kIac) {  // a doubled 0xFF inside the payload
          if (sub_.payload.size() < kMaxSubnegotiation) {
            sub_.payload.push_back(c);
            state_ = State::kSub;
          } else {
            ++cutOff_;
            state_ = State::kSubDiscard;
          }
        } else if (byte == kSe) {
          commands.push_back(std::move(sub_));
          sub_ = TelnetCommand{};
          state_ = State::kData;
        } else {
          // A command inside a sub-negotiation ends it unfinished; the command itself counts.
          sub_ = TelnetCommand{};
          AfterIac(byte);
        }
        break;
      case State::kSubDiscard:
        if (byte == kIac) state_ = State::kSubDiscardIac;
        break;
      // This state is also reached by IAC SB IAC. From here IAC SE ends the discard and a doubled
      // IAC goes on discarding. Any other command leaves the sub-negotiation, with AfterIac
      // choosing what comes next.
      case State::kSubDiscardIac:
        if (byte == kIac) {
          state_ = State::kSubDiscard;
        } else if (byte == kSe) {
          state_ = State::kData;
        } else {
          AfterIac(byte);
        }
        break;
    }
  }
}
