// What a network serial port's server sends, as arbitrary bytes: the Telnet parser and the
// RFC 2217 session must take any stream without fault, give the same result however the stream
// is cut into TCP segments, never produce more data than came in, keep their answers bounded,
// and the line events made of the modem states must be only the known ones.
//
// Input: the first byte seeds the cuts; the rest is the server's stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serial/network/modem_state_tracker.h"
#include "serial/network/rfc2217_session.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(const SessionInput& a, const SessionInput& b) {
  if (a.data != b.data || a.reply != b.reply || a.modemStates != b.modemStates) return false;
  if (a.replies.size() != b.replies.size()) return false;
  for (std::size_t i = 0; i < a.replies.size(); ++i)
    if (a.replies[i].command != b.replies[i].command || a.replies[i].value != b.replies[i].value) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  unsigned seed = bytes[0];
  const std::string_view stream(reinterpret_cast<const char*>(bytes + 1), size - 1);

  Rfc2217Session whole;
  whole.Start();
  SessionInput all;
  whole.Receive(stream, all);

  Rfc2217Session cut;
  cut.Start();
  SessionInput pieces;
  for (std::size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 7;
    cut.Receive(stream.substr(at, length), pieces);
    at += length;
  }
  Check(Same(all, pieces));
  Check(whole.ComPort() == cut.ComPort());

  Check(all.data.size() <= stream.size());
  Check(all.reply.size() <= 3 * 1024);  // refusals once per option, answers capped
  for (const ComPortReply& reply : all.replies) {
    Check(reply.command <= 12);
    Check(reply.value.size() < TelnetParser::kMaxSubnegotiation);
  }

  ModemStateTracker tracker;
  const unsigned known = kEventRing | kEventCts | kEventDsr | kEventDcd;
  for (const std::uint8_t state : all.modemStates) Check((tracker.Apply(state) & ~known) == 0);

  // Our own data, escaped as it goes on the wire, reads back unchanged and holds no command.
  TelnetParser parser;
  std::string data;
  std::vector<TelnetCommand> commands;
  parser.Feed(Rfc2217Session::EscapeData(stream), data, commands);
  Check(data == stream && commands.empty());
  return 0;
}
