// The retry and garbage limits of a transfer, each at its edge: the last
// count that still goes on and the first that gives up.
#include "transfer/zmodem_policy.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// One row of the table: a limit, the largest count it must still accept and the smallest it must
// refuse; in every row the second is one above the first.
struct LimitCase {
  const char* name;
  RetryLimit limit;
  int32_t goesOn;
  int32_t givesUp;
};

TEST(RetryPolicyTest, EachLimitAtItsEdge) {
  const RetryPolicy policy;
  // The garbage rows show one edge, 32767 accepted and 32768 refused, at both 28800 and 16384
  // bit/s, and 4800 accepted and 4801 refused at 2400 bit/s.
  const LimitCase cases[] = {
      {"receiver's ZRINIT tries", policy.receiverInits, 10, 11},
      {"receiver's errors in a row", policy.receiverErrors, 10, 11},
      {"headers before the receiver's ZRINIT", policy.receiverInitHeaders, 10, 11},
      {"offers of one file", policy.offers, 20, 21},
      {"tries of declining a resume", policy.declineTries, 10, 11},
      {"time-outs waiting for an answer", policy.answerTimeouts, 7, 8},
      {"silences after the ZFIN", policy.goodbyeSilences, 9, 10},
      {"headers after the ZFIN", policy.goodbyeHeaders, 30, 31},
      {"garbage bytes at 28800 bit/s", RetryPolicy::GarbageBytes(28800), 32767, 32768},
      {"garbage bytes at 16384 bit/s", RetryPolicy::GarbageBytes(16384), 32767, 32768},
      {"garbage bytes at 16383 bit/s", RetryPolicy::GarbageBytes(16383), 32766, 32767},
      {"garbage bytes at 2400 bit/s", RetryPolicy::GarbageBytes(2400), 4800, 4801},
  };
  for (const LimitCase& c : cases) {
    // The loop is a single test, so each failure is labelled with its row's name.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.limit.GoesOn(1));
    EXPECT_TRUE(c.limit.GoesOn(c.goesOn));
    EXPECT_FALSE(c.limit.GoesOn(c.givesUp));
  }
}

TEST(RetryPolicyTest, TimeLimits) {
  const RetryPolicy policy;
  EXPECT_EQ(policy.senderSilenceMillis, 60000u);
  EXPECT_EQ(policy.garbageErrorMillis, 1000u);
}

}  // namespace
}  // namespace corvane
