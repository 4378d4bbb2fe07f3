// The trusted-contact stories and view state on personal vaults of two users: the contact list the
// screens read, the backup warning, a refused confirmation, and invitation links of every shape.
#include "shared/trusted_contact_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/stories/trusted_contact/trusted_contact_stories.h"

namespace vornalis::test {

namespace {

class TrustedContactStoriesTest : public TrustedContactTest {
protected:
    void TearDown() override
    {
        // The callbacks are static and capture the fixture, so one left in place would point to a
        // destroyed object during the next test.
        ContactProtocolCallbacks::requestChooseVaultToUnlock = nullptr;
        ContactProtocolCallbacks::onSuccess = nullptr;
        ContactProtocolCallbacks::onBadFormat = nullptr;
        ContactProtocolCallbacks::onSelfInvitationError = nullptr;
        ContactProtocolCallbacks::onInvitationRevokedError = nullptr;
        ContactProtocolCallbacks::badCodeError = nullptr;
        TrustedContactTest::TearDown();
    }
    // Every link callback records its name; the vault chooser answers `chosen`.
    void recordLinkCallbacks(std::optional<std::int64_t> chosen)
    {
        // The coroutine reads its captures from the stored function object, which therefore has to
        // outlive the call. It stays in place until the next recordLinkCallbacks or TearDown.
        ContactProtocolCallbacks::requestChooseVaultToUnlock = [this,
                                                                chosen]() -> QCoro::Task<std::optional<std::int64_t>> {
            calls.append(QStringLiteral("choose"));
            co_return chosen;
        };
        ContactProtocolCallbacks::onSuccess = [this](TrustedContactData) { calls.append(QStringLiteral("success")); };
        ContactProtocolCallbacks::onBadFormat = [this] { calls.append(QStringLiteral("badFormat")); };
        ContactProtocolCallbacks::onSelfInvitationError = [this] { calls.append(QStringLiteral("self")); };
        ContactProtocolCallbacks::onInvitationRevokedError = [this] { calls.append(QStringLiteral("revoked")); };
        ContactProtocolCallbacks::badCodeError = [this] { calls.append(QStringLiteral("badCode")); };
    }
    // Callback names in the order they fired. recordLinkCallbacks does not empty the list, so a
    // test clears it before each link.
    QStringList calls;
};

} // namespace

TEST_F(TrustedContactStoriesTest, TheContactListFollowsTheFoldedContactsAndTheBackupWarning)
{
    a = userVault(deviceA, 1);
    vaultList->registerPersoVault(a);
    appState->setCurrentVault(1, false);
    EXPECT_TRUE(trustedContactListState().value().isEmpty());
    EXPECT_EQ(shouldShowPasswordBackupWarning({}), a->hasPassword());

    invite(a, QStringLiteral("Alice"), QStringLiteral("Bob"));
    const QList<TrustedContactStatePtr> pending = trustedContactListState().value();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0]->name, QStringLiteral("Bob"));
    EXPECT_TRUE(pending[0]->invitationPending);
    EXPECT_EQ(pending[0]->toString(),
              QStringLiteral("TrustedContactState(id: %1, name: Bob, invitationPending: true, hasMyDataBackup: false, "
                             "iHaveHisDataBackup: false, hasMyMasterPasswordBackup: false, "
                             "iHaveHisMasterPasswordBackup: false)")
                  .arg(pending[0]->id));

    // The listed states are shared and const, so the backup flag is set on a copy. One contact
    // holding the backup is enough to silence the warning; the pending contact without it, checked
    // next, is not.
    TrustedContactState holder = *pending[0];
    holder.hasMyMasterPasswordBackup = true;
    EXPECT_FALSE(shouldShowPasswordBackupWarning({std::make_shared<const TrustedContactState>(holder)}));
    EXPECT_EQ(shouldShowPasswordBackupWarning(pending), a->hasPassword());

    // Locked: nothing listed.
    a->lock();
    // Bumping the counter by hand announces a vault change, so that the list is worked out again
    // from the locked vault.
    vaultStateUpdateCounter().setValue(vaultStateUpdateCounter().value() + 1);
    EXPECT_TRUE(trustedContactListState().value().isEmpty());
}

TEST_F(TrustedContactStoriesTest, ARefusedConfirmationLeavesNoTraceAndAnAcceptedOneRevokes)
{
    makeContacts();
    vaultList->registerPersoVault(a);
    appState->setCurrentVault(1, false);
    const TrustedContactState contact = *trustedContactListState().value().at(0);
    EXPECT_FALSE(contact.invitationPending);
    int successes = 0;
    int errors = 0;
    // Each answer is a coroutine lambda whose captured value lives in the closure, not in the
    // coroutine. The temporary closure lasts to the end of the full expression, and test::await
    // finishes the story within it.
    const auto answer = [](bool value) { return [value]() -> QCoro::Task<bool> { co_return value; }; };
    // Puts the synchronisation state at success first, so that the check after the refusal would
    // notice a story that had changed it.
    appState->syncLoaderSuccess();
    const std::size_t reportsBefore = reporter->reports.size();

    test::await(storyDeleteTrustedContact(
        contact, answer(false), [&] { ++successes; }, [&] { ++errors; }));
    EXPECT_EQ(successes + errors, 0);
    EXPECT_FALSE(appState->loaderShown());
    EXPECT_EQ(appState->syncState(), SyncState::success);
    EXPECT_EQ(trustedContactListState().value().size(), 1);

    test::await(storyDeleteTrustedContact(
        contact, answer(true), [&] { ++successes; }, [&] { ++errors; }));
    EXPECT_EQ(successes, 1);
    // The count was taken before both calls, so neither the refused nor the accepted deletion may
    // report anything.
    EXPECT_EQ(reporter->reports.size(), reportsBefore);
    EXPECT_TRUE(trustedContactListState().value().isEmpty());
}

TEST_F(TrustedContactStoriesTest, InvitationLinksAreCheckedBeforeAnyVaultIsChosen)
{
    a = userVault(deviceA, 1);
    vaultList->registerPersoVault(a);
    appState->setCurrentVault(1, false);
    const QString code = invite(a, QStringLiteral("Alice"), QStringLiteral("Bob")).physicalTransferCodes;
    const auto link = [](const QString& value) {
        // Percent-encoding carries the accent through the URL as UTF-8: e followed by U+0301
        // becomes e%CC%81. The result is plain ASCII, so fromLatin1 loses nothing.
        return QUrl(QStringLiteral("vornalis://contact-protocol?code=")
                    + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    // A code is three groups of eight characters. The refused ones have two groups, a first group
    // of seven or of nine, or a trailing hyphen that opens an empty fourth group, and must not
    // even reach the vault chooser. The accented group is nine UTF-16 units long, so a check on
    // QString::size() would refuse it like the nine-letter one.
    const struct {
        QString code;
        QStringList calls;
    } cases[] = {
        {QStringLiteral("abcdefgh-abcdefgh"), {"badFormat"}},
        {QStringLiteral("abcdefg-abcdefgh-abcdefgh"), {"badFormat"}},
        {QStringLiteral("abcdefghi-abcdefgh-abcdefgh"), {"badFormat"}},
        {QStringLiteral("abcdefgh-abcdefgh-abcdefgh-"), {"badFormat"}},
        // Eight letters each, one of them written with a combining accent: well formed, but no
        // such invitation is open any more.
        {QStringLiteral("abcdefgh-abcdefge\u0301-abcdefgh"), {"choose", "revoked"}},
        // The user's own invitation: told so, not reported.
        {code, {"choose", "self"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        recordLinkCallbacks(1);
        const std::size_t reportsBefore = reporter->reports.size();
        test::await(handleContactProtocolLink(link(c.code)));
        EXPECT_EQ(calls, c.calls) << c.code.toStdString();
        // Only a badCode outcome may add a report. None of the cases above expects one, so the
        // count has to stay the same.
        EXPECT_EQ(reporter->reports.size(), reportsBefore + (c.calls.contains(QStringLiteral("badCode")) ? 1 : 0))
            << c.code.toStdString();
        EXPECT_FALSE(appState->loaderShown());
    }

    // Cancelling the vault choice ends the story with no callback.
    calls.clear();
    // The user's own code again: with vault 1 chosen it ended in self, and without a choice that
    // check is not reached.
    recordLinkCallbacks(std::nullopt);
    test::await(handleContactProtocolLink(link(code)));
    EXPECT_EQ(calls, QStringList{"choose"});
}

} // namespace vornalis::test
