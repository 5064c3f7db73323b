// The start detector sees a ZMODEM start wherever the receives cut it, shows
// every byte of the board's text once and in order, and holds back only
// what may still be the first part of a start.
#include "transfer/start_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Start = StartDetector::Start;

// sz's and rz's starts as they arrive through a telnet server.
const std::string kSzStart = std::string("**\x18") + "B00000000000000\r\x8a\x11";
const std::string kRzStart = std::string("**\x18") + "B0100000023be50\r\x8a\x11";

TEST(StartDetector, FindsAStartCutAtEveryPositionAcrossTwoReads) {
  struct Kind {
    std::string header;
    Start start;
  } kinds[] = {{kSzStart, Start::kDownload}, {kRzStart, Start::kUpload}};
  const std::string before = "rz\r\nWaiting * for you\r\n";
  const std::string after = "ZMODEM data the transfer reads";
  for (const Kind& kind : kinds) {
    const std::string stream = before + kind.header + after;
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << kind.header.substr(3, 4) << " cut at " << cut);
      StartDetector detector;
      StartDetector::Result first = detector.Take(std::string_view(stream).substr(0, cut));
      std::string shown = first.text;
      std::string transfers = first.startBytes;
      Start seen = first.start;
      if (seen == Start::kNone) {
        const StartDetector::Result second = detector.Take(std::string_view(stream).substr(cut));
        shown += second.text;
        transfers = second.startBytes;
        seen = second.start;
      } else {
        // Once a start is seen, what follows is the transfer's to read.
        transfers += stream.substr(cut);
      }
      EXPECT_EQ(seen, kind.start);
      EXPECT_EQ(shown, before);
      EXPECT_EQ(transfers, kind.header + after);
      EXPECT_EQ(detector.Held(), "");
    }
  }
}

TEST(StartDetector, ShowsWhatTurnsOutNotToBeAStartOnceAndInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string heldAtEnd;  // shown when nothing more comes
    Start start;
    std::string shown;  // everything shown, the held bytes last
  } cases[] = {
      {"pads then ordinary text", {"menu **", "hello"}, "", Start::kNone, "menu **hello"},
      {"pads at the end of all", {"menu **"}, "**", Start::kNone, "menu **"},
      {"a row of asterisks", {"*****", "*\r\n"}, "", Start::kNone, "******\r\n"},
      {"CAN then something else", {"a\x18", "Xb"}, "", Start::kNone, "a\x18Xb"},
      {"CAN B then a digit too many",
       {"**\x18"
        "B",
        "02"},
       "",
       Start::kNone,
       "**\x18"
       "B02"},
      {"CAN B 0 at the end of all",
       {"**\x18"
        "B0"},
       "**\x18"
       "B0",
       Start::kNone,
       "**\x18"
       "B0"},
      {"a lone CAN in the text before a start",
       {"a\x18z" + kSzStart},
       "",
       Start::kDownload,
       "a\x18z"},
      {"two CANs: the second leads the start",
       {"**\x18",
        "\x18"
        "B00000000000000\r\n"},
       "",
       Start::kDownload,
       "**\x18"},
      {"a binary header's single pad",
       {"x*",
        "\x18"
        "B01000000"},
       "",
       Start::kUpload,
       "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDetector detector;
    std::string shown;
    Start seen = Start::kNone;
    for (const std::string& read : c.reads) {
      const StartDetector::Result result = detector.Take(read);
      shown += result.text;
      if (result.start != Start::kNone) seen = result.start;
    }
    EXPECT_EQ(detector.Held(), c.heldAtEnd);
    shown += detector.TakeHeld();
    EXPECT_EQ(detector.Held(), "");
    EXPECT_EQ(seen, c.start);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(StartDetector, ADeclinedReceiversCancelAnswerIsDroppedEvenWhenCut) {
  // The answer's CAN run is cut after its first CAN: held, that CAN joins
  // the rest of its run and goes with it; the new start behind is seen.
  StartDetector detector;
  StartDetector::Result first = detector.Take("\x18", true);
  EXPECT_EQ(first.text, "");
  StartDetector::Result second = detector.Take(
      std::string(9, '\x18') + std::string(10, '\b') + "rz ready\r\n" + kRzStart, true);
  EXPECT_EQ(second.text, "rz ready\r\n");
  EXPECT_EQ(second.start, Start::kUpload);
  EXPECT_EQ(second.startBytes, kRzStart);
}

}  // namespace
}  // namespace corvane
