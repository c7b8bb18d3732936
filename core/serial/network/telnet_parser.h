#pragma once
// Splits the byte stream from a Telnet server into serial data and Telnet commands. It keeps its
// place between calls, so a command or an escaped 0xFF split across TCP segments is taken up
// where the last segment ended. Every byte is the server's: unknown commands are skipped, and a
// sub-negotiation longer than any the port uses is cut off (dropped up to its end) instead of
// being collected.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TelnetCommand {
  std::uint8_t verb = 0;    // telnet::kWill, kWont, kDo, kDont, or kSb for a sub-negotiation
  std::uint8_t option = 0;
  std::string payload;      // kSb only: the bytes after the option, IAC doubling undone
};

class TelnetParser {
 public:
  // Longest sub-negotiation payload kept; the port's own are at most 5 bytes, a server's
  // signature text may be longer.
  static constexpr std::size_t kMaxSubnegotiation = 64;

  // Appends the serial data in `bytes` to `data` and the commands to `commands`.
  void Feed(std::string_view bytes, std::string& data, std::vector<TelnetCommand>& commands);

  // Sub-negotiations cut off so far.
  unsigned long CutOff() const { return cutOff_; }

 private:
  enum class State { kData, kIac, kOption, kSubOption, kSub, kSubIac, kSubDiscard, kSubDiscardIac };
  void AfterIac(std::uint8_t byte);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  TelnetCommand sub_;
  unsigned long cutOff_ = 0;
};
