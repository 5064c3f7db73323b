// How much trouble a transfer puts up with before it gives up: time-outs,
// damaged headers and subpackets, garbage between headers, a silent far
// side. The sender and the receiver are each given one (and hand the link
// its part), so that every limit has one home and a test can name it.
#pragma once

#include <cstdint>

namespace corvane {

// One limit on a kind of trouble: its count (the first one is 1) up to
// which the transfer still goes on; the one after ends it.
struct RetryLimit {
  int32_t goesOnUpTo = 0;
  constexpr bool GoesOn(int32_t count) const { return count <= goesOnUpTo; }
};

struct RetryPolicy {
  // The receiver.
  // Its ZRINIT sent again while no file comes: the tries made.
  RetryLimit receiverInits{10};
  // Errors in a row in a file's data (a damaged header or subpacket, a
  // time-out, data from the wrong position, a second of garbage); good
  // data starts the count again.
  RetryLimit receiverErrors{10};
  // Garbage that goes on this long counts as one more error: a sender's
  // stale stream after a position request is over sooner.
  uint64_t garbageErrorMillis = 1000;
  // How long the sender may stay silent.
  uint64_t senderSilenceMillis = 60000;

  // The sender.
  // Headers read while it waits for the receiver's ZRINIT.
  RetryLimit receiverInitHeaders{10};
  // Offers of one file that the receiver answers with something else.
  RetryLimit offers{20};
  // Tries of declining a resume the user did not ask for.
  RetryLimit declineTries{10};
  // Time-outs in one wait for the receiver's answer to data or a file's end.
  RetryLimit answerTimeouts{7};
  // Silences after the batch's ZFIN, and headers read in all meanwhile.
  RetryLimit goodbyeSilences{9};
  RetryLimit goodbyeHeaders{30};

  // The link: garbage bytes a header search reads past, by the nominal
  // speed of the line (two seconds' worth on a slow one).
  static constexpr RetryLimit GarbageBytes(int32_t lineSpeed) {
    return {lineSpeed > 16383 ? 32767 : lineSpeed * 2};
  }
};

}  // namespace corvane
