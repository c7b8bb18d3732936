// The Telnet parser, the RFC 2217 session and the modem-state tracker, fed bytes directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/network/modem_state_tracker.h"
#include "serial/network/network_port_name.h"
#include "serial/network/rfc2217_session.h"
#include "serial/network/telnet_codes.h"

namespace {

using namespace std::string_literals;

// Telnet byte values for building streams by hand; IAC (0xFF) opens every command, so a data byte
// 0xFF travels doubled.
const char IAC = char(0xFF), SB = char(0xFA), SE = char(0xF0), WILL = char(0xFB), WONT = char(0xFC),
           DO = char(0xFD), DONT = char(0xFE);

// Three-byte option command: Cmd(DO, 44) gives FF FD 2C.
std::string Cmd(char verb, int option) { return {IAC, verb, char(option)}; }
// Wraps a value as IAC SB, option 44, the command byte, the value, IAC SE; the value is copied
// unescaped, so a caller wanting 0xFF inside passes it already doubled, as in Sub(107, {IAC,
// IAC}).
std::string Sub(int command, const std::string& value) {
  return std::string{IAC, SB, char(44), char(command)} + value + std::string{IAC, SE};
}

// Feeds `stream` cut at `cut` (every cut of a sequence must give the same result as one piece).
SessionInput FeedCut(Rfc2217Session& session, const std::string& stream, std::size_t cut) {
  // Both halves fill one SessionInput, so data and replies from the two calls accumulate; a cut of
  // 0 or of the full size makes one half empty.
  SessionInput in;
  session.Receive(std::string_view(stream).substr(0, cut), in);
  session.Receive(std::string_view(stream).substr(cut), in);
  return in;
}

TEST(TelnetParser, SequencesSplitAnywhereAcrossSegments) {
  // Doubled 0xFF in data, an option command, and a sub-negotiation whose value holds 0xFF.
  const std::string stream = "a"s + IAC + IAC + "b" + Cmd(WILL, 3) + Sub(101, {IAC, IAC, 'x'}) + "c" + IAC + IAC;
  // A fresh parser per cut, so whatever state Feed keeps between calls must rebuild the unsplit
  // result at every split point, including inside IAC pairs.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    TelnetParser parser;
    std::string data;
    std::vector<TelnetCommand> commands;
    parser.Feed(std::string_view(stream).substr(0, cut), data, commands);
    parser.Feed(std::string_view(stream).substr(cut), data, commands);
    // Each doubled IAC collapses to one 0xFF; the option command and the sub-negotiation leave
    // nothing in the data.
    EXPECT_EQ(data, "a\xFF" "bc\xFF") << "cut at " << cut;
    ASSERT_EQ(commands.size(), 2u) << "cut at " << cut;
    EXPECT_EQ(commands[0].verb, telnet::kWill);
    EXPECT_EQ(commands[0].option, 3);
    // A sub-negotiation is reported with option 44, and its payload starts with the command byte
    // 101 (0x65), followed by the undoubled 0xFF and 'x'.
    EXPECT_EQ(commands[1].verb, telnet::kSb);
    EXPECT_EQ(commands[1].option, 44);
    EXPECT_EQ(commands[1].payload, "\x65\xFFx");
  }
}

TEST(TelnetParser, HostileInput) {
  struct Case {
    const char* what;
    std::string stream;
    std::string data;
    std::size_t commands;
    unsigned long cutOff;
  };
  // Only the two oversized sub-negotiations raise CutOff; the rest are dropped or ended without
  // counting.
  const Case cases[] = {
      {"absurdly long sub-negotiation is cut off", std::string{IAC, SB, 44} + std::string(100000, 'z') + IAC + SE + "ok",
       "ok", 0, 1},
      {"long run of doubled 0xFF inside one", std::string{IAC, SB, 44} + std::string(200, IAC) + IAC + SE + "ok", "ok", 0,
       1},
      {"unknown and no-op commands are skipped", "a"s + IAC + char(0xF1) + IAC + char(0x10) + IAC + SE + "b", "ab", 0, 0},
      {"a command inside a sub-negotiation ends it", std::string{IAC, SB, 44, 1, 2, IAC, WILL, 3} + "x", "x", 1, 0},
      {"sub-negotiation without an option", std::string{IAC, SB, IAC, SE} + "x", "x", 0, 0},
      {"a sub-negotiation that never ends swallows what follows, within bounds",
       std::string{IAC, SB, 44} + std::string(5000, 'q'), "", 0, 1},
  };
  // Each case goes in as one piece; every reported payload must fit kMaxSubnegotiation whatever
  // was cut.
  for (const Case& c : cases) {
    TelnetParser parser;
    std::string data;
    std::vector<TelnetCommand> commands;
    parser.Feed(c.stream, data, commands);
    EXPECT_EQ(data, c.data) << c.what;
    EXPECT_EQ(commands.size(), c.commands) << c.what;
    EXPECT_EQ(parser.CutOff(), c.cutOff) << c.what;
    for (const TelnetCommand& command : commands) EXPECT_LE(command.payload.size(), TelnetParser::kMaxSubnegotiation);
  }
}

TEST(Rfc2217Session, AsksForTheOptionsItUses) {
  Rfc2217Session session;
  // WILL for com-port (44), binary (0) and suppress-go-ahead (3), and DO for binary and
  // suppress-go-ahead; the com-port answer stays pending until the server replies.
  EXPECT_EQ(session.Start(), Cmd(WILL, 44) + Cmd(WILL, 0) + Cmd(WILL, 3) + Cmd(DO, 0) + Cmd(DO, 3));
  EXPECT_EQ(session.ComPort(), ComPortAnswer::kPending);
}

TEST(Rfc2217Session, OptionAnswers) {
  struct Case {
    const char* what;
    std::string fromServer;
    std::string reply;
    ComPortAnswer comPort;
  };
  const Case cases[] = {
      {"server takes the port option", Cmd(DO, 44), "", ComPortAnswer::kAccepted},
      {"server refuses the port option", Cmd(DONT, 44), "", ComPortAnswer::kRefused},
      {"answers to our own requests need no reply", Cmd(DO, 0) + Cmd(WILL, 0) + Cmd(DO, 3) + Cmd(WILL, 3), "",
       ComPortAnswer::kPending},
      {"server offers to echo: refused once", Cmd(WILL, 1) + Cmd(WILL, 1) + Cmd(WILL, 1), Cmd(DONT, 1),
       ComPortAnswer::kPending},
      {"server asks for terminal type: refused once", Cmd(DO, 24) + Cmd(DO, 24), Cmd(WONT, 24),
       ComPortAnswer::kPending},
      {"server offers the port option its way too", Cmd(DO, 44) + Cmd(WILL, 44), Cmd(DO, 44),
       ComPortAnswer::kAccepted},
      {"server drops binary after agreeing", Cmd(WILL, 0) + Cmd(WONT, 0), Cmd(DONT, 0), ComPortAnswer::kPending},
      {"refusal of what is already off: no reply", Cmd(WONT, 5) + Cmd(DONT, 7), "", ComPortAnswer::kPending},
  };
  for (const Case& c : cases) {
    // Start comes first so the session knows what it asked for; that decides whether an incoming
    // answer needs a reply, and each split must give the same reply.
    for (std::size_t cut = 0; cut <= c.fromServer.size(); ++cut) {
      Rfc2217Session session;
      session.Start();
      const SessionInput in = FeedCut(session, c.fromServer, cut);
      EXPECT_EQ(in.reply, c.reply) << c.what << ", cut at " << cut;
      EXPECT_EQ(session.ComPort(), c.comPort) << c.what;
      EXPECT_TRUE(in.data.empty()) << c.what;
    }
  }
}

TEST(Rfc2217Session, AnOptionFloodGetsBoundedAnswers) {
  Rfc2217Session session;
  session.Start();
  std::string flood;
  // 100 rounds × 256 options × 3 commands is 76,800 commands (230,400 bytes); the reply may not
  // exceed 3,072 bytes, so repeated offers cannot each be answered.
  for (int round = 0; round < 100; ++round)
    for (int option = 0; option < 256; ++option) flood += Cmd(WILL, option) + Cmd(DO, option) + Cmd(WONT, 0);
  SessionInput in;
  session.Receive(flood, in);
  EXPECT_LE(in.reply.size(), 3u * 1024u);
}

TEST(Rfc2217Session, ComPortSubnegotiations) {
  Rfc2217Session session;
  session.Start();
  SessionInput in;
  // Server answers use command numbers 100 above the requests: 101 baud, 105 control, 107 modem
  // state, 106 line state. The 7, the option-24 sub-negotiation, the empty 107 and 200 produce
  // nothing.
  session.Receive(Sub(101, "\x00\x00\x25\x80"s) + Sub(107, "\x30") + Sub(105, "\x08") + Sub(7, "\x10") +
                      std::string{IAC, SB, 24, 0, IAC, SE} + Sub(107, "") + Sub(200, "x") + Sub(106, "\x60") +
                      Sub(107, {IAC, IAC}),
                  in);
  // The baud answer comes from Sub(101) and the control answer from Sub(105); the 106 notification
  // adds no entry.
  ASSERT_EQ(in.replies.size(), 2u);  // baud and control; the line-state notification is not used
  EXPECT_EQ(in.replies[0].command, com_port::kSetBaudRate);
  EXPECT_EQ(in.replies[0].value, "\x00\x00\x25\x80"s);
  EXPECT_EQ(in.replies[1].command, com_port::kSetControl);
  // 0x30 from the first 107, 0xFF from the doubled IAC value; the empty 107 adds no entry.
  EXPECT_EQ(in.modemStates, (std::vector<std::uint8_t>{0x30, 0xFF}));
}

TEST(Rfc2217Session, RequestsAndDataEscapeIac) {
  // 9600 is 0x2580, sent as four big-endian bytes after command 1.
  EXPECT_EQ(Rfc2217Session::Request(com_port::kSetBaudRate, Rfc2217Session::BaudRateValue(9600)),
            Sub(1, "\x00\x00\x25\x80"s));
  // A 0xFF value is doubled inside the sub-negotiation as well.
  EXPECT_EQ(Rfc2217Session::Request(com_port::kSetModemStateMask, std::uint8_t{0xFF}), Sub(11, {IAC, IAC}));
  // Each 0xFF doubles: two in, four out.
  EXPECT_EQ(Rfc2217Session::EscapeData("a\xFF\xFF" "b"), "a\xFF\xFF\xFF\xFF" "b");
}

TEST(ModemStateTracker, NotificationsBecomeLineEvents) {
  using namespace com_port;
  struct Case {
    const char* what;
    std::uint8_t baseline;
    std::vector<std::uint8_t> notifications;
    std::vector<unsigned> events;
  };
  // Delta flags report a change even when the state bits look unchanged; RI reports only on its
  // trailing edge.
  const Case cases[] = {
      {"the baseline itself is not reported", kModemDsr | kModemCts, {kModemDsr | kModemCts}, {kEventNone}},
      {"DSR drops", kModemDsr | kModemCts, {kModemCts | kModemDeltaDsr}, {kEventDsr}},
      {"change shown by state alone", 0, {kModemCts}, {kEventCts}},
      {"a pulse shorter than the server's polling: flag only", 0, {kModemDeltaDcd}, {kEventDcd}},
      {"ring: leading edge nothing, trailing edge a ring", 0, {kModemRi, 0}, {kEventNone, kEventRing}},
      {"ring flagged on both edges", 0, {kModemRi | kModemRiTrailingEdge, kModemRiTrailingEdge}, {kEventNone, kEventRing}},
      {"ring too short to show in the state", 0, {kModemRiTrailingEdge}, {kEventRing}},
      {"several lines at once", 0, {kModemDcd | kModemDsr | kModemCts}, {kEventDcd | kEventDsr | kEventCts}},
  };
  // A fresh tracker per case, baseline first; each notification's returned events are checked in
  // order.
  for (const Case& c : cases) {
    ModemStateTracker tracker;
    tracker.SetBaseline(c.baseline);
    for (std::size_t i = 0; i < c.notifications.size(); ++i)
      EXPECT_EQ(tracker.Apply(c.notifications[i]), c.events[i]) << c.what << ", notification " << i;
  }
  // Default tracker: Status reads the state bits only, so the DSR delta flag adds nothing and CTS
  // and ring stay false.
  ModemStateTracker tracker;
  tracker.Apply(kModemDsr | kModemDcd | kModemDeltaDsr);
  const ModemStatus status = tracker.Status();
  EXPECT_TRUE(status.dsr);
  EXPECT_TRUE(status.dcd);
  EXPECT_FALSE(status.cts);
  EXPECT_FALSE(status.ring);
}

TEST(NetworkPortName, Forms) {
  struct Case {
    const char* name;
    bool valid;
    const char* host;
    int port;
  };
  // An IPv6 literal needs brackets, a zone index included; the port must be 1 to 65535 and nothing
  // may follow it; spaces and user parts are rejected.
  const Case cases[] = {
      {"rfc2217://127.0.0.1:2217", true, "127.0.0.1", 2217},
      {"RFC2217://lane-3.example:4001", true, "lane-3.example", 4001},
      {"rfc2217://[::1]:7000", true, "::1", 7000},
      {"rfc2217://[fe80::1%eth0]:7000", true, "fe80::1%eth0", 7000},
      {"rfc2217://::1:7000", false, "", 0},
      {"rfc2217://host", false, "", 0},
      {"rfc2217://host:", false, "", 0},
      {"rfc2217://:2217", false, "", 0},
      {"rfc2217://host:0", false, "", 0},
      {"rfc2217://host:65536", false, "", 0},
      {"rfc2217://host:22x", false, "", 0},
      {"rfc2217://host:2217/path", false, "", 0},
      {"rfc2217://[::1]2217", false, "", 0},
      {"rfc2217://[::1", false, "", 0},
      {"rfc2217://ho st:1", false, "", 0},
      {"rfc2217://user@host:1", false, "", 0},
  };
  for (const Case& c : cases) {
    // Every case, malformed ones included, counts as a network name; validity is decided only by
    // ParseNetworkPortName. The prefix match ignores case.
    EXPECT_TRUE(IsNetworkPortName(c.name)) << c.name;
    const auto address = ParseNetworkPortName(c.name);
    ASSERT_EQ(address.has_value(), c.valid) << c.name;
    if (!address) continue;
    EXPECT_EQ(address->host, c.host) << c.name;
    EXPECT_EQ(address->port, c.port) << c.name;
  }
  // A local device name and a single-slash prefix are not network names.
  EXPECT_FALSE(IsNetworkPortName("COM1"));
  EXPECT_FALSE(IsNetworkPortName("rfc2217:/host:1"));
}

}  // namespace
