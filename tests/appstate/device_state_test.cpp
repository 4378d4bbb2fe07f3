// The device values of the current vault and the version check before sharing.
#include "engine_fixture.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/pairing_code_state.h"
#include "business_logic/services/helpers/semantic_version.h"

namespace vornalis::test {
namespace {

TEST(SemanticVersionTest, PrecedenceFollowsSemanticVersioning)
{
    // Each entry must rank just below the next, so a new one has to go in at its place. The list
    // covers a longer pre-release above its own prefix, numeric parts below words (alpha.1 before
    // alpha.beta), numbers compared by value (beta.2 before beta.11, 1.9.0 before 1.10.0) and a
    // pre-release below its release.
    const QStringList ascending{"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                                "1.0.1",        "1.9.0",         "1.10.0",           "2.0.0"};
    for (qsizetype i = 0; i + 1 < ascending.size(); ++i) {
        const auto lower = SemanticVersion::parse(ascending[i]);
        const auto higher = SemanticVersion::parse(ascending[i + 1]);
        // Stops the test here, because the comparison below dereferences both optionals.
        ASSERT_TRUE(lower && higher) << ascending[i].toStdString();
        EXPECT_LT(*lower, *higher) << ascending[i].toStdString() << " < " << ascending[i + 1].toStdString();
    }
    EXPECT_EQ(*SemanticVersion::parse(QStringLiteral("1.0.0+build.7")),
              *SemanticVersion::parse(QStringLiteral("1.0.0")));
    // Each string breaks the format in its own way: too few or too many numbers, a leading zero,
    // an empty pre-release, a prefix, a space. The last one has a major number of twenty nines,
    // more than 64 bits hold, and must be refused rather than wrapped.
    for (const char* bad :
         {"", "7.1", "7.1.0.4", "07.1.0", "7.1.0-", "v7.1.0", " 7.1.0", "7.1.0-be ta", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(SemanticVersion::parse(QString::fromLatin1(bad))) << bad;
    }
}

TEST(DeviceVersionTest, EveryDeviceMustRunTheMinimumVersion)
{
    struct Case {
        QStringList versions;
        bool upToDate;
    };
    // These results hold only while the minimum is above 7.1.0-beta and at most 7.1.0, so raising
    // the constant means revising the cases. One old device is enough to fail a list, and an empty
    // list passes because no device in it is too old.
    const QList<Case> cases{
        {{"7.0.9"}, false},          {{"7.1.0"}, true},
        {{"7.1.0-beta"}, false},     {{"not a version"}, false}, // unknown is not up to date
        {{"7.1.0+42"}, true},        {{"7.10.0", "8.0.0"}, true},
        {{"7.1.0", "7.0.9"}, false}, {{}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(allVersionsAtLeast(c.versions, QString::fromLatin1(kMinimumVersionForSharing)), c.upToDate)
            << c.versions.join(QLatin1Char(',')).toStdString();
    }
}

class DeviceStateTest : public AppStateWithVaultsTest {};

TEST_F(DeviceStateTest, StatusesOfTheCurrentPersonalVaultAndTheVersionCheck)
{
    EXPECT_EQ(await(areAllDevicesUpToVersion()), std::optional<bool>(true)); // no current vault
    auto vault = openVault(1);
    setCurrentVault(1, false);

    await(fetchPersoDeviceStatuses());
    ASSERT_EQ(persoDeviceStatusesState().value().size(), 1);
    const DeviceStatus status = *persoDeviceStatus(1);
    // The version that SetUp gave to the client.
    EXPECT_EQ(status.appVersion, QStringLiteral("7.1.0"));
    EXPECT_FALSE(status.isBehind);
    EXPECT_FALSE(persoDeviceStatus(2).has_value());
    EXPECT_EQ(await(areAllDevicesUpToVersion()), std::optional<bool>(true));

    // The device now reports an older version.
    serverUp(QStringLiteral("7.0.9"));
    // Registering a client sends nothing by itself; this synchronisation carries 7.0.9 to the
    // server before the check asks for it.
    await(vault->launchDeviceSynchro());
    EXPECT_EQ(await(areAllDevicesUpToVersion()), std::optional<bool>(false));

    // A fetch that fails judges nothing, though a former list is still shown.
    serverDown();
    // The check fetches again instead of judging the list it already has, so the failure reaches
    // it and gives no value, which callers must tell apart from false.
    EXPECT_EQ(await(areAllDevicesUpToVersion()), std::nullopt);
    EXPECT_EQ(persoDeviceStatusesState().value().size(), 1);
    EXPECT_TRUE(reporter->reported(QStringLiteral("fetchPersoDeviceStatuses")));
}

TEST_F(DeviceStateTest, TheDeviceListFollowsTheCurrentPersonalVault)
{
    auto vault = openVault(1);
    EXPECT_TRUE(persoDeviceListState().value().isEmpty()); // no current vault
    setCurrentVault(1, false);
    // Opening the vault was not enough: the list fills only once that vault is the current one.
    ASSERT_EQ(persoDeviceListState().value().size(), 1);
    EXPECT_EQ(persoDeviceListState().value().first().index, 1);
    EXPECT_TRUE(persoIsCurrentDevice(1));
    EXPECT_FALSE(persoIsCurrentDevice(2));
    EXPECT_TRUE(needsMoreDevices()); // one device

    // Vault 1 stays the current one; locking alone must empty the list.
    vault->lock();
    EXPECT_TRUE(persoDeviceListState().value().isEmpty());
    EXPECT_FALSE(persoIsCurrentDevice(1));
    // The personal list is empty and the organisation list still loading: no invitation.
    EXPECT_FALSE(needsMoreDevices());
}

TEST_F(DeviceStateTest, OrganisationDeviceValues)
{
    EXPECT_TRUE(std::holds_alternative<ProDevicesLoading>(proDevicesResult()));
    proDevices().setValue({ProAuthorizedDevice{QStringLiteral("Desk"), QStringLiteral("d1")}});
    isLoadingProDevices().setValue(false);
    ASSERT_TRUE(std::holds_alternative<ProDevicesList>(proDevicesResult()));
    EXPECT_TRUE(needsMoreDevices());
    // The one-device list is still held, yet the error takes precedence over it and stops the
    // invitation.
    proDevicesError().setValue(true);
    EXPECT_TRUE(std::holds_alternative<ProDevicesError>(proDevicesResult()));
    EXPECT_FALSE(needsMoreDevices());

    // A personal current vault empties the organisation list and leaves the loading flag alone.
    proDevicesError().setValue(false);
    // Set to true beforehand so that a fetch that cleared the flag would be noticed.
    isLoadingProDevices().setValue(true);
    setCurrentVault(1, false);
    await(fetchProDevices());
    EXPECT_TRUE(proDevices().value().isEmpty());
    EXPECT_TRUE(isLoadingProDevices().value());
    EXPECT_FALSE(proDevicesError().value());

    resetProDevices();
    EXPECT_TRUE(std::holds_alternative<ProDevicesLoading>(proDevicesResult()));
    EXPECT_FALSE(proIsCurrentDevice(QStringLiteral("d1"))); // a personal vault is current
}

TEST_F(DeviceStateTest, ThePairingCodeScreenState)
{
    auto vault = openVault(1);
    auto notifier = PairingCodeStateNotifier::ready();
    EXPECT_TRUE(std::holds_alternative<PairingCodeReady>(notifier->value()));
    QList<std::size_t> seen;
    // Added after the ready state is set, so only later changes are recorded, as positions in the
    // variant; reordering its alternatives changes the numbers expected below.
    notifier->addListener([&] { seen.append(notifier->value().index()); });

    await(notifier->generateCode(1));
    ASSERT_TRUE(std::holds_alternative<PairingCodeSuccess>(notifier->value()));
    EXPECT_EQ(std::get<PairingCodeSuccess>(notifier->value()).code.split(QLatin1Char('-')).size(), 3);
    EXPECT_EQ(seen, (QList<std::size_t>{1, 2})); // loading, then the code

    serverDown();
    await(notifier->generateCode(1));
    EXPECT_TRUE(std::holds_alternative<PairingCodeError>(notifier->value()));
    EXPECT_TRUE(reporter->reported(QStringLiteral("PairingCodeState.generateCode")));

    // The screen is left while the code is made: the notifier is gone and nothing touches it.
    serverUp(QStringLiteral("7.1.0"));
    auto leaving = PairingCodeStateNotifier::ready();
    // The task is kept, not awaited, so that the notifier can be destroyed while it is pending;
    // awaiting it afterwards runs the rest of the work without its notifier.
    auto making = leaving->generateCode(1);
    leaving.reset();
    await(std::move(making));
}

} // namespace
} // namespace vornalis::test
