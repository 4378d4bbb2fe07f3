// The biometry persistor through the fake platform, with the real settings store on a temporary
// files directory.
#include "business_logic/platform_and_web_services/biometry/biometry_persistor.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "platform_fixture.h"
#include "support/coro_test.h"
#include "support/fake_platform.h"

#include <QCoroTimer>
#include <QTimer>

namespace vornalis::test {
namespace {

// Keeps both hang-tracking calls in one list in the order they arrive, so a test can check that a
// pause was followed by its resume and that no extra call came in between. Failure reports go to
// the base class.
class HangTrackingReporter final : public RecordingReporter {
public:
    void pauseHangTracking() override { events.append(QStringLiteral("pause")); }
    void resumeHangTracking() override { events.append(QStringLiteral("resume")); }
    QStringList events;
};

class BiometryPersistorTest : public ::testing::Test {
protected:
    // The order matters: the old value of the variable is saved before it is overwritten, and the
    // settings cache is dropped only once the variable points at the temporary directory, so no
    // value held from an earlier test is read back.
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        previous = qgetenv("VORNALIS_DATA_DIR");
        qputenv("VORNALIS_DATA_DIR", dataDir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        reporter = std::make_shared<HangTrackingReporter>();
        // The fixture keeps its own pointer to the reporter it registers, so the tests can read
        // what the persistor recorded.
        ServiceLocator::instance().registerErrorReporter(reporter);
        fake = FakePlatform::install();
    }
    void TearDown() override
    {
        // Let background work finish before the directory goes.
        waitMilliseconds(50);
        // The cache is dropped again here so that the next test does not start with this test's
        // flags.
        SimpleStorage::resetCacheForTests();
        qputenv("VORNALIS_DATA_DIR", previous);
        ServiceLocator::instance().reset();
        VornalisCorePlatform::resetInstance();
    }
    // Leaves 50 ms for work that may still be running after the persistor has thrown. Call it
    // before checking that a failed setup was undone.
    void settle() { waitMilliseconds(50); }

    // Deleted with its content when the fixture is destroyed, which comes after TearDown.
    QTemporaryDir dataDir;
    QByteArray previous;
    std::shared_ptr<HangTrackingReporter> reporter;
    std::shared_ptr<FakePlatform> fake;
};

// Follows one vault through setup, read and removal, and looks at both places that must agree: the
// platform's item and the flag in the settings.
TEST_F(BiometryPersistorTest, SetUpReadAndRemove)
{
    EXPECT_FALSE(await(BiometryPersistor::hasBiometrySetup(3)));
    await(BiometryPersistor::setupBiometry(3, QStringLiteral("master")));
    EXPECT_TRUE(await(BiometryPersistor::hasBiometrySetup(3)));
    // Both keys are built from the vault index: 3 gives the item "vault3.PASSWORD" and the flag
    // "VAULT_3_USES_BIOMETRY".
    EXPECT_EQ(fake->items.value(QStringLiteral("vault3.PASSWORD")), QStringLiteral("master"));
    EXPECT_EQ(await(SimpleStorage::getBool(QStringLiteral("VAULT_3_USES_BIOMETRY"))), std::optional<bool>(true));

    const BiometryGetResult read =
        await(BiometryPersistor::getPasswordWithBiometry(3, QStringLiteral("p"), QStringLiteral("c")));
    EXPECT_EQ(read.status, BiometryGetStatus::ok);
    EXPECT_EQ(read.itemValue, QStringLiteral("master"));
    // The list was not cleared since SetUp, so this also shows that neither the setup nor the
    // queries paused hang tracking: the single pair belongs to the read.
    EXPECT_EQ(reporter->events, (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));

    await(BiometryPersistor::unsetupBiometry(3));
    EXPECT_FALSE(await(BiometryPersistor::hasBiometrySetup(3)));
    EXPECT_FALSE(fake->items.contains(QStringLiteral("vault3.PASSWORD")));
    // Unsetting a vault that never had biometry succeeds and writes the flag false.
    await(BiometryPersistor::unsetupBiometry(7));
    // An explicit false differs from std::nullopt, which is what a flag that was never written
    // gives.
    EXPECT_EQ(await(SimpleStorage::getBool(QStringLiteral("VAULT_7_USES_BIOMETRY"))), std::optional<bool>(false));
}

TEST_F(BiometryPersistorTest, EmptyPasswordChangesNothing)
{
    try {
        await(BiometryPersistor::setupBiometry(1, QString()));
        ADD_FAILURE() << "no exception";
    } catch (const BiometrySetupException& e) {
        EXPECT_FALSE(e.message().has_value());
    }
    // The flag is absent rather than false and the platform was not called, so the password is
    // checked before anything is written.
    EXPECT_EQ(await(SimpleStorage::getBool(QStringLiteral("VAULT_1_USES_BIOMETRY"))), std::nullopt);
    EXPECT_EQ(fake->upsertCalls, 0);
}

TEST_F(BiometryPersistorTest, RefusedStoreIsReportedAndUndone)
{
    // Scripts one refusal by status: the platform answers normally, but with an error.
    fake->upsertResults = {BiometryUpsertResult{BiometryUpsertStatus::error, QStringLiteral("TPM refused")}};
    try {
        await(BiometryPersistor::setupBiometry(2, QStringLiteral("pw")));
        ADD_FAILURE() << "no exception";
    } catch (const BiometrySetupException& e) {
        // The caller's exception has no message; the platform's own text is found only in the
        // reported exception.
        EXPECT_FALSE(e.message().has_value());
    }
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports.front().context, QStringLiteral("biometryPersistor.setupBiometry"));
    const auto* reported = exceptionAs<BiometrySetupException>(reporter->reports.front().exception);
    // Stops the test if the reported exception has another type, since the next line dereferences
    // the pointer.
    ASSERT_NE(reported, nullptr);
    EXPECT_EQ(reported->message(), QStringLiteral("TPM refused"));
    settle();
    EXPECT_FALSE(await(BiometryPersistor::hasBiometrySetup(2)));

    // A platform that fails outright is handled the same way.
    reporter->reports.clear();
    // Here the platform call raises instead of returning an error status, so a second failure path
    // must end in the same exception, one report and no flag.
    fake->itemFailure = QStringLiteral("no keychain");
    EXPECT_THROW(await(BiometryPersistor::setupBiometry(4, QStringLiteral("pw"))), BiometrySetupException);
    ASSERT_EQ(reporter->reports.size(), 1u);
    settle();
    EXPECT_FALSE(await(BiometryPersistor::hasBiometrySetup(4)));
}

TEST_F(BiometryPersistorTest, ReadStatusesPassThrough)
{
    await(BiometryPersistor::setupBiometry(5, QStringLiteral("pw")));
    for (const BiometryGetStatus status : {BiometryGetStatus::cancelledByUser, BiometryGetStatus::lockout,
                                           BiometryGetStatus::missingDevice, BiometryGetStatus::otherError}) {
        // Changes only the outcome of the prompt; the item stays stored, so a missing value in the
        // result comes from the status and not from a missing item.
        fake->promptStatus = status;
        const auto result =
            await(BiometryPersistor::getPasswordWithBiometry(5, QStringLiteral("p"), QStringLiteral("c")));
        EXPECT_EQ(result.status, status);
        EXPECT_FALSE(result.itemValue.has_value());
    }
    // Set up, but the item is gone: ok without value, without prompt.
    fake->promptStatus = BiometryGetStatus::ok;
    // Only the platform's item goes; the flag in the settings still says that vault 5 is set up.
    fake->items.clear();
    // Taken as a base because the reads in the loop above count as well.
    const int prompts = fake->promptCalls;
    const auto missing = await(BiometryPersistor::getPasswordWithBiometry(5, QStringLiteral("p"), QStringLiteral("c")));
    EXPECT_EQ(missing, (BiometryGetResult{BiometryGetStatus::ok, std::nullopt, std::nullopt}));
    EXPECT_EQ(fake->promptCalls, prompts);

    // A read that raises still resumes hang tracking.
    reporter->events.clear();
    fake->itemFailure = QStringLiteral("gone");
    EXPECT_ANY_THROW(await(BiometryPersistor::getPasswordWithBiometry(5, QStringLiteral("p"), QStringLiteral("c"))));
    // The events were cleared after the earlier reads, so this pair comes from the read that
    // raised. Without the resume, hang tracking would stay paused after a failure.
    EXPECT_EQ(reporter->events, (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));
}

// Goes through three platform statuses, of which just one may give true: a device with no enrolled
// user counts as unavailable.
TEST_F(BiometryPersistorTest, AvailabilityMeansAvailableAndEnrolled)
{
    fake->availability = BiometryAvailabilityStatus::availableAndEnrolled;
    EXPECT_TRUE(await(BiometryPersistor::isBiometryAvailable()));
    fake->availability = BiometryAvailabilityStatus::availableButNotEnrolled;
    EXPECT_FALSE(await(BiometryPersistor::isBiometryAvailable()));
    fake->availability = BiometryAvailabilityStatus::notAvailable;
    EXPECT_FALSE(await(BiometryPersistor::isBiometryAvailable()));
}

} // namespace
} // namespace vornalis::test
