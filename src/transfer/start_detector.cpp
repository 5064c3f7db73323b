#include "transfer/start_detector.h"

#include <cstddef>

#include "transfer/zmodem_frames.h"

namespace corvane {

namespace {

constexpr char kCan = static_cast<char>(CAN);
constexpr char kPad = static_cast<char>(ZPAD);
constexpr char kBackspace = 8;

// The four bytes from the CAN on that tell the two starts apart.
constexpr std::string_view kSenderStart(
    "\x18"
    "B00",
    4);
constexpr std::string_view kReceiverStart(
    "\x18"
    "B01",
    4);
constexpr size_t kStartLength = kSenderStart.size();

// A hex header is led by two pads, a binary one by one: of a row of
// asterisks at the end of a receive, only the last two can be a start's.
constexpr size_t kMostHeldPads = 2;

// Where the start whose CAN is at can begins: the pads before it are the
// start's too.
size_t StartOffset(std::string_view bytes, size_t can) {
  while (can > 0 && bytes[can - 1] == kPad) --can;
  return can;
}

}  // namespace

std::string WithoutCancelAnswer(std::string_view bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kBackspace) continue;
    if (bytes[i] == kCan) {
      size_t run = i;
      while (run < bytes.size() && bytes[run] == kCan) ++run;
      if (run - i >= 2) {
        i = run - 1;
        continue;
      }
    }
    kept.push_back(bytes[i]);
  }
  return kept;
}

StartDetector::Result StartDetector::Take(std::string_view bytes, bool dropCancelAnswer) {
  Result result;
  // Most receives hold no CAN and end in no pad: they are text as they are.
  if (held_.empty() && !dropCancelAnswer && bytes.find(kCan) == std::string_view::npos &&
      (bytes.empty() || bytes.back() != kPad)) {
    result.text = bytes;
    return result;
  }
  std::string data = held_;
  data += bytes;
  held_.clear();
  if (dropCancelAnswer) data = WithoutCancelAnswer(data);

  const std::string_view view(data);
  for (size_t can = view.find(kCan); can != std::string_view::npos;
       can = view.find(kCan, can + 1)) {
    const std::string_view candidate = view.substr(can, kStartLength);
    if (candidate.size() < kStartLength) {
      // Cut short by the end of the receive: the next one settles it.
      if (kSenderStart.starts_with(candidate)) {
        const size_t offset = StartOffset(view, can);
        result.text = view.substr(0, offset);
        held_ = view.substr(offset);
        return result;
      }
      continue;
    }
    if (candidate == kSenderStart || candidate == kReceiverStart) {
      const size_t offset = StartOffset(view, can);
      result.text = view.substr(0, offset);
      result.start = candidate == kSenderStart ? Start::kDownload : Start::kUpload;
      result.startBytes = view.substr(offset);
      return result;
    }
  }
  // Pads at the very end may lead a start the next receive brings.
  size_t pads = 0;
  while (pads < kMostHeldPads && pads < view.size() && view[view.size() - 1 - pads] == kPad) ++pads;
  result.text = view.substr(0, view.size() - pads);
  held_ = view.substr(view.size() - pads);
  return result;
}

std::string StartDetector::TakeHeld() {
  std::string held;
  held.swap(held_);
  return held;
}

}  // namespace corvane
