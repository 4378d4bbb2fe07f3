// The one-time code a browser extension asks for: the code and its seconds left belong to the same
// step, for every period a key may carry.
#include "browser_fixture.h"

#include "business_logic/services/helpers/time_source.h"
#include "business_logic/services/helpers/totp_step.h"
#include "business_logic/stories/browser_extension/browser_extension_request_handler.h"
#include "business_logic/stories/totp/totp_stories.h"

#include <limits>

namespace vornalis::test {
namespace {

using std::chrono::milliseconds;

// A wall clock that moves on by one millisecond at each reading, as a real one does between two
// readings; its countdowns never fire.
class TickingClock final : public TimeSource {
public:
    explicit TickingClock(std::int64_t startMs) : m_next(milliseconds(startMs)) {}
    WallTime now() const override
    {
        const WallTime read = m_next;
        m_next += milliseconds(1);
        return read;
    }
    std::unique_ptr<ScheduledCall> callAfter(milliseconds, std::function<void()>) override
    {
        return std::make_unique<ScheduledCall>();
    }

private:
    mutable WallTime m_next;
};

class OneTimeCodeRequestTest : public BrowserLinkTest {
protected:
    void TearDown() override
    {
        installTimeSource(nullptr);
        BrowserLinkTest::TearDown();
    }

    // An account with this key in vault 1 (opened on first use); its identifier.
    QString accountWithKey(const TotpUrlDescriptor& key)
    {
        if (!vault) {
            vault = openVault(1);
        }
        const QString name = QStringLiteral("Site %1").arg(vault->unlockedState()->internetAccounts.size());
        await(vault->createInternetAccount({.name = name,
                                            .login = QStringLiteral("jo"),
                                            .password = QStringLiteral("pw"),
                                            .urls = QStringList{QStringLiteral("https://site.example")},
                                            .totp = key,
                                            .parentID = QStringLiteral("0_0")}));
        for (const auto& account : vault->unlockedState()->internetAccounts) {
            if (account.name == name) {
                return account.id;
            }
        }
        ADD_FAILURE() << "no account " << name.toStdString();
        return QString();
    }
    Json askCode(const QString& id, std::int64_t atMs)
    {
        installTimeSource(std::make_shared<TickingClock>(atMs));
        Json answer = await(handleBrowserExtensionMessages(
            Json{{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", id.toStdString()}}, [] {}));
        installTimeSource(nullptr);
        return answer;
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_F(OneTimeCodeRequestTest, TheCodeAndItsSecondsLeftComeFromOneReadingOfTheClock)
{
    const auto key = TotpUrlDescriptor::fromSecret(QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
    const QString id = accountWithKey(key);
    // Read at the last millisecond of a step: the clock has moved into the next step before a
    // second reading could be made.
    const std::int64_t lastMs = 1700000039999LL;
    const Json answer = askCode(id, lastMs);
    EXPECT_EQ(answer["totp"], TotpStories::generateTotpAt(key, lastMs).toStdString());
    EXPECT_EQ(answer["remainingSeconds"], 1) << "the seconds left of the code's own step, not of the next";
}

TEST_F(OneTimeCodeRequestTest, EveryPeriodCountsDownFromItsOwnStep)
{
    auto key = TotpUrlDescriptor::fromSecret(QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
    const std::int64_t atMs = 1700000020500LL;
    for (const std::int64_t period : {std::int64_t(30), std::int64_t(99999999999LL), std::int64_t(1) << 61,
                                      std::int64_t(1) << 62, std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(period);
        key.period = period;
        const Json answer = askCode(accountWithKey(key), atMs);
        EXPECT_EQ(answer["totp"], TotpStories::generateTotpAt(key, atMs).toStdString());
        ASSERT_TRUE(answer["remainingSeconds"].is_number_integer());
        EXPECT_EQ(answer["remainingSeconds"].get<std::int64_t>(), totpStepAt(period, atMs).secondsLeft);
    }
}

} // namespace
} // namespace vornalis::test
