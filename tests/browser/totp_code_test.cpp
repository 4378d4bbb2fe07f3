// One-time codes against the reference values of RFC 6238, and the seconds a code stays shown.
#include "business_logic/external_models/totp_code.h"

#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

TEST(TotpCode, MatchesTheReferenceValuesForEachHash)
{
    struct Case {
        const char* secret;
        const char* algorithm;
        std::int64_t seconds;
        const char* code;
    };
    const Case cases[] = {
        {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", nullptr, 59, "94287082"},
        {"gezd gnbv gy3t qojq gezd gnbv gy3t qojq", "SHA1", 1111111109, "07081804"},
        {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====", "SHA256", 59, "46119246"},
        {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=",
         "SHA512", 20000000000, "47863826"},
    };
    for (const Case& c : cases) {
        TotpUrlDescriptor descriptor = TotpUrlDescriptor::fromSecret(QString::fromLatin1(c.secret));
        if (c.algorithm) {
            descriptor.algorithm = QString::fromLatin1(c.algorithm);
        }
        descriptor.digits = 8;
        EXPECT_EQ(totpCodeAt(descriptor, c.seconds), QString::fromLatin1(c.code)) << c.secret;
    }
    // Six digits and thirty seconds when the key says nothing: the last six of the same value.
    EXPECT_EQ(totpCodeAt(TotpUrlDescriptor::fromSecret(QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")), 59),
              QStringLiteral("287082"));
    EXPECT_THROW(totpCodeAt(TotpUrlDescriptor::fromSecret(QStringLiteral("not base32!")), 59), std::invalid_argument);
}

TEST(TotpCode, TheRemainingSecondsRunToTheNextHalfMinute)
{
    const std::pair<std::int64_t, int> cases[] = {{0, 30}, {1, 29}, {29, 1}, {30, 30}, {59, 1}, {61, 29}};
    for (const auto& [seconds, remaining] : cases) {
        EXPECT_EQ(remainingTotpSecondsAt(seconds), remaining) << seconds;
    }
}

} // namespace
} // namespace vornalis::test
