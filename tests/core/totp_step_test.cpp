// The steps of one-time codes for every period a key may carry, from the usual 30 seconds to the
// largest 64-bit count: the step's number and the whole seconds left, never wrapped.
#include "business_logic/services/helpers/totp_step.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vornalis;

namespace {

constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();

TEST(TotpStepTest, EveryPeriodGivesItsStepAndOneToThePeriodSecondsLeft)
{
    // From 2^61 up, a period converted to milliseconds no longer fits in 64 bits, so step
    // arithmetic done that way would wrap.
    const std::vector<std::int64_t> periods{30, 99999999999LL, std::int64_t(1) << 61, std::int64_t(1) << 62, kLongest};
    // The moments sit on both sides of second and step boundaries, before and after 1970, and at
    // the ends of the 64-bit range.
    const std::vector<std::int64_t> moments{0,  999,   1000,     1700000000000LL, 1700000029999LL,
                                            -1, -1001, kLongest, kEarliest,       kLongest - 999};
    for (const std::int64_t period : periods) {
        for (const std::int64_t ms : moments) {
            SCOPED_TRACE(testing::Message() << "period " << period << " s at " << ms << " ms");
            const TotpStep step = totpStepAt(period, ms);
            EXPECT_GE(step.secondsLeft, 1);
            EXPECT_LE(step.secondsLeft, period);
            // counter * period + (period - left) is the whole seconds, rounded down: checked in
            // 128 bits, where nothing wraps.
            const __int128 seconds = ms >= 0 ? __int128(ms) / 1000 : -((-__int128(ms) + 999) / 1000);
            // With secondsLeft held between 1 and the period, only one counter and remainder
            // satisfy this equality. For period 30 at -1001 ms the seconds round down to -2, which
            // gives counter -1 and 2 seconds left: -30 + 28 = -2.
            EXPECT_TRUE(__int128(step.counter) * period + (period - step.secondsLeft) == seconds);
        }
    }
}

TEST(TotpStepTest, KnownSteps)
{
    struct Case {
        const char* what;
        std::int64_t period;
        std::int64_t ms;
        TotpStep step;
    };
    // Expected values follow from whole seconds: 1700000020500 ms is 1700000020 s, or 56666667 *
    // 30 + 10, so 20 seconds are left. At -1 ms the second is -1, the last one of step -1, so one
    // second is left whatever the period.
    const std::vector<Case> cases{
        {"ten seconds into a step", 30, 1700000020500LL, {56666667, 20}},
        {"the first second of a step", 30, 1700000010000LL, {56666667, 30}},
        {"its last millisecond", 30, 1700000039999LL, {56666667, 1}},
        {"a period beyond 32 bits", 99999999999LL, 1700000000500LL, {0, 99999999999LL - 1700000000}},
        {"2^61 s", std::int64_t(1) << 61, 1700000000500LL, {0, (std::int64_t(1) << 61) - 1700000000}},
        {"2^62 s", std::int64_t(1) << 62, 1700000000500LL, {0, (std::int64_t(1) << 62) - 1700000000}},
        {"2^63 - 1 s", kLongest, 1700000000500LL, {0, kLongest - 1700000000}},
        {"2^63 - 1 s at the epoch", kLongest, 0, {0, kLongest}},
        {"the last millisecond before 1970", 30, -1, {-1, 1}},
        {"before 1970 with the longest period", kLongest, -1, {-1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(totpStepAt(c.period, c.ms), c.step) << c.what;
    }
}

TEST(TotpStepTest, APeriodOfZeroOrLessOrNoneIsThirtySeconds)
{
    // An absent, zero or negative period falls back to 30, while a positive one comes back
    // unchanged, with no upper cap even at the 64-bit maximum.
    EXPECT_EQ(totpPeriodSeconds(std::nullopt), 30);
    EXPECT_EQ(totpPeriodSeconds(0), 30);
    EXPECT_EQ(totpPeriodSeconds(-5), 30);
    EXPECT_EQ(totpPeriodSeconds(kEarliest), 30);
    EXPECT_EQ(totpPeriodSeconds(kLongest), kLongest);
    // totpStepAt applies the same fallback itself, so a raw zero period gives step 56666667 with
    // 20 seconds left instead of a division by zero.
    EXPECT_EQ(totpStepAt(0, 1700000020500LL), totpStepAt(30, 1700000020500LL));
}

} // namespace
