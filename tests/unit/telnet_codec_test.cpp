// The telnet codec on its own: every command form taken out of the data with
// its answer, 255 in data both ways, and the same result wherever the
// received bytes are cut.
#include "net/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::string_literals;

// One case: the bytes received, and the data kept, replies sent back and screen edits expected. By
// default every NUL is dropped and the server does not stuff NUL after CR.
struct DecodeCase {
  const char* name;
  std::string received;
  std::string data;
  std::string replies;
  std::string edits = "";  // the screen commands reported, in order
  TelnetNulRule rule = TelnetNulRule::kDropAll;
  bool stuffed = false;  // the server still puts a NUL after CR
};

// Notes the screen commands the decoder reports.
class EditRecorder final : public TelnetTerminal {
 public:
  // Each edit is stored as its command byte, so a case lists the expected edits as a byte string.
  void EraseLine() override { edits.push_back(static_cast<char>(EL)); }
  void EraseCharacter() override { edits.push_back(static_cast<char>(EC)); }
  std::string edits;
};

struct Result {
  std::string data, replies, edits;
  bool operator==(const Result&) const = default;
};

// Decodes the pieces one after the other from a fresh state, in place.
Result Decode(const DecodeCase& c, const std::vector<std::string>& pieces) {
  // A fresh state for every call means the whole, split and byte-by-byte runs all start alike.
  TelnetState state;
  state.serverStuffsCrNul = c.stuffed;
  TelnetIdentity identity;
  identity.terminalType = "ansi";
  identity.columns = 80;
  identity.rows = 24;
  EditRecorder recorder;
  TelnetDecoder decoder{state, identity, c.rule, &recorder};
  Result result;
  for (std::string piece : pieces) {
    // Output goes to the same buffer as input; n is how many data bytes were kept at its front,
    // and replies are appended to the result.
    auto* bytes = reinterpret_cast<uint8_t*>(piece.data());
    size_t n = decoder.Decode(bytes, piece.size(), bytes, result.replies);
    result.data.append(piece.data(), n);
  }
  result.edits = recorder.edits;
  // Once all pieces are in, no command may still be partly held.
  EXPECT_EQ(state.commandLength, 0) << "a command left pending";
  return result;
}

TEST(TelnetCodecTest, DecodesEveryCommandFormWhereverTheBytesAreCut) {
  // The expected answer to a window-size request, carrying the identity's 80 columns and 24 rows.
  const std::string naws = "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;
  const DecodeCase cases[] = {
      {"plain text", "hello", "hello", ""},
      {"doubled IAC is one data byte",
       "a\xff\xff"
       "b",
       "a\xff"
       "b",
       ""},
      {"two doubled IACs in a row", "\xff\xff\xff\xff", "\xff\xff", ""},
      {"DO/DONT/WILL/WONT of an unknown option", "\xff\xfd\x05\xff\xfe\x05\xff\xfb\x05\xff\xfc\x05",
       "", "\xff\xfc\x05\xff\xfc\x05\xff\xfe\x05"},
      {"echo and binary", "x\xff\xfb\x01y\xff\xfd\x00z"s, "xyz", "\xff\xfd\x01\xff\xfb\x00"s},
      {"window size", "\xff\xfd\x1f", "", naws},
      {"terminal type asked for", "\xff\xfa\x18\x01\xff\xf0q", "q",
       "\xff\xfa\x18\x00"
       "ansi\xff\xf0"s},
      {"other subnegotiation answered as IS", "\xff\xfa\x20\x01\x02\xff\xf0", "",
       "\xff\xfa\x20\x00\x02\xff\xf0"s},
      {"are you there",
       "a\xff\xf6"
       "b",
       "ab", "[yes]"},
      {"erase line and character",
       "a\xff\xf8"
       "b\xff\xf7",
       "ab", "", "\xf8\xf7"},
      {"NOP, GA, data mark, break and a lone SE are dropped",
       "1\xff\xf1"
       "2\xff\xf9"
       "3\xff\xf2"
       "4\xff\xf3"
       "5\xff\xf0",
       "12345", ""},
      {"NUL in text dropped", "A\0B\r\0C"s, "AB\rC", ""},
      {"stream keeps NUL of a binary server", "A\0B\r\0C"s, "A\0B\r\0C"s, "", "",
       TelnetNulRule::kDropStuffedOnly},
      {"stream drops only the NUL stuffed after CR", "A\0B\r\0C\r\r\0"s, "A\0B\rC\r\r"s, "", "",
       TelnetNulRule::kDropStuffedOnly, true},
      {"WILL BINARY ends the stuffing, 255 kept", "\r\0\xff\xfb\x00\r\0\xff\xff"s, "\r\r\0\xff"s,
       "", "", TelnetNulRule::kDropStuffedOnly, true},
      {"WONT BINARY starts it again", "\r\0\xff\xfc\x00\r\0"s, "\r\0\r"s, "", "",
       TelnetNulRule::kDropStuffedOnly},
  };
  // Each case is decoded whole, cut into two non-empty pieces at every position, and fed one byte
  // at a time; all three must give the same data, replies and edits, which exercises the state the
  // decoder carries between calls.
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result expected{c.data, c.replies, c.edits};
    EXPECT_EQ(Decode(c, {c.received}), expected);
    for (size_t cut = 1; cut < c.received.size(); ++cut) {
      EXPECT_EQ(Decode(c, {c.received.substr(0, cut), c.received.substr(cut)}), expected)
          << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char b : c.received) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(c, bytes), expected) << "one byte at a time";
  }
}

TEST(TelnetCodecTest, EncoderDoublesEvery255AndSpellsCommands) {
  const struct {
    std::string data, wire;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\xff", "\xff\xff"},
      {"A\xff"
       "B",
       "A\xff\xff"
       "B"},
      {"\xff\xff\0\xff"s, "\xff\xff\xff\xff\0\xff\xff"s},
  };
  for (const auto& c : cases) {
    // The prefix checks that AppendTelnetData appends rather than replacing, and each 255 in the
    // data must come out doubled.
    std::string wire = "kept:";
    AppendTelnetData(wire, c.data);
    EXPECT_EQ(wire, "kept:" + c.wire);
  }
  EXPECT_EQ(TelnetOptionCommand(DO, TELOPT_BINARY), "\xff\xfd\x00"s);
  EXPECT_EQ(TelnetOptionCommand(WILL, TELOPT_BINARY), "\xff\xfb\x00"s);
  EXPECT_EQ(std::string(kTelnetBreak), "\xff\xf3");
}

TEST(TelnetCodecTest, EncodedDataDecodesToItself) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string wire;
  AppendTelnetData(wire, all + all);
  // kDropStuffedOnly with no stuffing keeps every NUL and CR NUL pair, so all 256 byte values,
  // sent twice, must decode back unchanged.
  DecodeCase c{"every byte", wire, "", "", "", TelnetNulRule::kDropStuffedOnly};
  EXPECT_EQ(Decode(c, {wire}).data, all + all);
}

}  // namespace
}  // namespace corvane
