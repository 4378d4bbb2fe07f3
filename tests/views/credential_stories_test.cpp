// The credential stories in their frame: the overlay and indicator around the operations, the
// quiet ends, the one failure path (a callback that throws included), the field-by-field edits,
// the move and share checks, and the opening of an account's address.
#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "story_fixture.h"

using namespace vornalis;
using namespace vornalis::test;

namespace {

// The one-time key is what matters here: storyDeleteCredential must answer such an account with a
// notice instead of deleting it.
VornalisEvent totpAccountEvent(const QString& id, const QString& name)
{
    return InternetAccountCreationEvent{.elId = id,
                                        .name = name,
                                        .urls = {QStringLiteral("https://example.com")},
                                        .login = QStringLiteral("me"),
                                        .pwd = QStringLiteral("pw"),
                                        .totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV")),
                                        .parentID = kRootFolderId,
                                        .date = DateTime::fromParts(2024, 3, 1, 10, 0)};
}

TEST_F(StoryTest, TheFrameRunsTheOperationBehindTheOverlayAndEndsOnEveryPath)
{
    openVault(1, {});
    setCurrentVault(1, false);
    // The defaults describe a run that succeeds, so a case spells out just what makes it differ.
    // The values are given by position: failure, throwing callback, missing vault, expected
    // success.
    struct Case {
        const char* label;
        std::function<void()> failure; // thrown by the operation
        bool successCallbackThrows = false;
        bool withoutVault = false;
        bool succeeds = true;
    };
    // Each case runs twice, alone and under an overlay already shown, which makes ten rounds
    // through the same story.
    const std::vector<Case> cases{
        {"success", nullptr},
        {"a refusal of the vault", [] { throw VaultLockedException(); }, false, false, false},
        {"a programming error", [] { throw std::logic_error("bug"); }, false, false, false},
        {"a success callback that throws", nullptr, true, false, false},
        {"no vault under the current index", nullptr, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Overlapping stories share the overlay and the last call wins: a story that ends hides it,
        // also when another story had shown it first.
        for (const bool anotherStoryShowsTheOverlay : {false, true}) {
            SCOPED_TRACE(anotherStoryShowsTheOverlay ? "under another story's overlay" : "alone");
            if (anotherStoryShowsTheOverlay) {
                // Raises the overlay before the story starts. The story's end must bring it down
                // all the same, as the check after the await expects in both rounds.
                appStateServices().showLoader();
            }
            // The operations and the reporter belong to the fixture and outlive a round, so what
            // they recorded is cleared first. Otherwise the exact comparisons below would also see
            // the calls, reports and planned failures of earlier rounds.
            ops->calls.clear();
            ops->callsUnderOverlay.clear();
            ops->failures.clear();
            reporter->reports.clear();
            if (c.failure) {
                // The planned failure is keyed by the text under which the call is recorded: the
                // name "Door" and the root folder 0_0. If the arguments of the story below change,
                // this key and the expected call must change with them.
                ops->failures.insert(QStringLiteral("createSecureCode(Door,0_0)"), c.failure);
            }
            // Set again in every round, so that a case without a vault cannot affect one that
            // needs it.
            installVaultElementOperationsFinder(c.withoutVault ? nullptr : finder);
            StoryOutcome outcome;
            std::function<void()> onSuccess = outcome.onSuccess();
            if (c.successCallbackThrows) {
                // Counts the success and then throws, once the operation has already run. The
                // story must still end as a failure: indicator at failure, one onError, one
                // report.
                onSuccess = [&outcome] {
                    ++outcome.successes;
                    throw std::runtime_error("screen gone");
                };
            }
            // The story gets plain callbacks and is awaited to its end, so the checks below see
            // the final state of the overlay and the indicator.
            test::await(storyAddSecureCode(
                {.name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .parentID = kRootFolderId},
                outcome.onError(), onSuccess));
            EXPECT_FALSE(overlayShown());
            // The indicator, the error callback and the report have to agree: a failure shows all
            // three, a success none of them. The report carries the story's name as its context,
            // whatever was thrown.
            EXPECT_EQ(indicator(), c.succeeds ? SyncState::success : SyncState::failure);
            EXPECT_EQ(outcome.errors, c.succeeds ? 0 : 1);
            EXPECT_EQ(reporter->contexts(), c.succeeds ? QStringList{} : QStringList{"storyAddSecureCode"});
            // Without a vault the operation is never reached, so there is no call to look for. In
            // the other cases the call is recorded under the overlay even when it throws.
            if (!c.withoutVault) {
                EXPECT_EQ(ops->callsUnderOverlay, QStringList{"createSecureCode(Door,0_0)"});
            }
        }
    }
    // The last case leaves the finder empty, so the fixture's own is put back.
    installVaultElementOperationsFinder(finder);
}

TEST_F(StoryTest, WithoutCurrentVaultStoriesFailButRestoringAPasswordSucceeds)
{
    StoryOutcome add;
    // Adding needs a vault to write to, so the missing one is an error that is both handed to the
    // callback and reported.
    test::await(storyAddIban({.ibanTitle = QStringLiteral("Main"),
                              .ibanNumber = QStringLiteral("FR76"),
                              .bic = QStringLiteral("B"),
                              .holderName = QStringLiteral("J")},
                             add.onError(), add.onSuccess()));
    EXPECT_EQ(add.errors, 1);
    EXPECT_EQ(reporter->contexts(), QStringList{"storyAddIban"});

    StoryOutcome restore;
    // Restoring ends through onSuccess here although there is no vault and no operation was
    // called. A caller cannot take this success as proof that a password was written.
    test::await(storyRestoreAccountPassword(QStringLiteral("1_1"), QStringLiteral("old"), restore.onError(),
                                            restore.onSuccess()));
    EXPECT_EQ(restore.successes, 1);
    EXPECT_TRUE(ops->calls.isEmpty());
    EXPECT_EQ(indicator(), SyncState::success);
}

TEST_F(StoryTest, EditsQueueOnlyTheChangedFieldsThenSynchroniseOnce)
{
    openVault(1,
              {InternetAccountCreationEvent{.elId = "1_1",
                                            .name = "Mail",
                                            .urls = {"https://mail.example.com"},
                                            .login = "me",
                                            .pwd = "pw",
                                            .note = std::nullopt,
                                            .totp = TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"),
                                            .parentID = kRootFolderId,
                                            .date = DateTime::fromParts(2024, 3, 1, 10, 0)},
               codeEvent("1_2", "Door")});
    setCurrentVault(1, false);
    const auto account = findInternetAccount(QStringLiteral("1_1"));

    QStringList order;
    std::optional<bool> hasChange;
    // Login and password always repeat the stored values, so just the name, the addresses and the
    // one-time key can make a difference. The previous run's records are cleared first.
    const auto edit = [&](QString name, QStringList urls, std::optional<TotpUrlDescriptor> totp) {
        ops->calls.clear();
        order.clear();
        hasChange.reset();
        // The second callback notes the operations recorded up to the moment it runs, which is how
        // the test can tell what came before the screen was closed and what came after. The last
        // callback keeps whether anything changed.
        test::await(storyEditInternetAccount(
            QStringLiteral("1_1"),
            {.name = name, .login = QStringLiteral("me"), .password = QStringLiteral("pw"), .urls = urls, .totp = totp},
            [&] { order.append("error"); }, [&] { order.append("edited:" + ops->calls.join(";")); },
            [&](const SaveOutcome& o) { hasChange = o.changed; }));
    };

    // The same values, the key in a new but equal descriptor and the address written bare.
    edit(QStringLiteral("Mail"), {QStringLiteral("mail.example.com")},
         TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(hasChange, false);
    EXPECT_TRUE(ops->calls.isEmpty()) << ops->calls.join(";").toStdString();
    EXPECT_EQ(order, QStringList{"edited:"});

    edit(QStringLiteral("Webmail"), {QStringLiteral("https://"), QStringLiteral("mail.example.com")}, std::nullopt);
    EXPECT_EQ(hasChange, true);
    // Two changed fields give two operations but one synchronisation, and it comes last.
    EXPECT_EQ(ops->calls,
              (QStringList{"editInternetAccountName(1_1)", "editInternetAccountTotp(1_1,none)", "launchFullSynchro"}));
    // The noted text holds both edits but not launchFullSynchro, so the callback ran between them
    // and the synchronisation.
    EXPECT_EQ(order, QStringList{"edited:editInternetAccountName(1_1);editInternetAccountTotp(1_1,none)"})
        << "the screen closes before the synchronisation";

    // An unknown account ends before the overlay, through the error callback, unreported.
    StoryOutcome unknown;
    // No code 1_9 exists in this vault. The error callback runs once, and the single report comes
    // from findSecureCode: a second one under the story's name would break the exact comparison
    // below.
    test::await(storyEditSecureCode(QStringLiteral("1_9"), {.name = "x", .code = "y"}, unknown.onError(),
                                    [&](const SaveOutcome&) { ++unknown.successes; }));
    EXPECT_EQ(unknown.errors, 1);
    EXPECT_EQ(reporter->contexts(), QStringList{"findSecureCode"}) << "only the lookup's own report";
    (void)account;
}

TEST_F(StoryTest, PaymentEditsComparePerFieldAndFailForAnUnknownElement)
{
    openVault(
        1,
        {IbanCreationEvent{.elId = "1_1", .ibanTitle = "Main", .ibanNumber = "FR76", .bic = "B", .holderName = "J"}});
    setCurrentVault(1, false);
    std::optional<bool> hasChange;
    StoryOutcome outcome;
    // The number goes from FR76 to FR77 and the bic from B to C, while title and holder repeat the
    // stored values and must queue nothing.
    test::await(storyEditIban("1_1", {.ibanTitle = "Main", .ibanNumber = "FR77", .bic = "C", .holderName = "J"},
                              outcome.onError(), [&](const SaveOutcome& o) { hasChange = o.changed; }));
    // The bic is queued before the number, and a payment edit ends with
    // launchSynchroThenRefreshState, not with the full synchronisation used for accounts. The
    // comparison covers the order as well.
    EXPECT_EQ(ops->calls, (QStringList{"editIbanBic(1_1)", "editIbanNumber(1_1)", "launchSynchroThenRefreshState"}));
    EXPECT_EQ(hasChange, true);

    // The vault holds one IBAN and no card 2_2. Unlike the secure code edit with an unknown
    // identifier, this failure goes through the story's frame: it turns the indicator to failure
    // and is reported under the story's own name.
    test::await(storyEditCreditCard("2_2",
                                    {.cardTitle = "t",
                                     .cardNumber = "1",
                                     .nameOnCard = "n",
                                     .expiryDate = DateTime::fromParts(2030, 1, 1, 0, 0),
                                     .cvv = std::nullopt,
                                     .postalCode = "p"},
                                    outcome.onError(), [&](const SaveOutcome& o) { hasChange = o.changed; }));
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(indicator(), SyncState::failure);
    // Looks for the context among the reports instead of comparing the full list, so further
    // reports do not matter here.
    EXPECT_TRUE(reporter->reported(QStringLiteral("storyEditCreditCard")));
}

TEST_F(StoryTest, DeleteAsksFirstAndNeverDeletesAnAccountWithAOneTimeKey)
{
    openVault(1, {totpAccountEvent("1_1", "Bank"), codeEvent("1_2", "Door")});
    setCurrentVault(1, false);
    StoryOutcome outcome;
    // The confirmation would be yes, yet the account has a one-time key, so the user gets the
    // notice. That nothing was deleted is checked after the next story, by the list of calls that
    // must still be empty.
    test::await(storyDeleteCredential(useInternetAccount("1_1"), outcome.notice("totp"), answer(true),
                                      outcome.onError(), outcome.onSuccess()));
    EXPECT_EQ(outcome.notices, QStringList{"totp"});

    // This element has no one-time key, so the question is asked, and the answer no must end the
    // story without calling either callback for success or queuing a deletion.
    test::await(storyDeleteCredential(useSecureCode("1_2"), outcome.notice("totp"), answer(false), outcome.onError(),
                                      outcome.onSuccess()));
    EXPECT_TRUE(ops->calls.isEmpty());
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(indicator(), SyncState::success) << "untouched by a story that asked only";

    // The same element with the answer yes: now the deletion runs, under the overlay. The counter
    // was still zero, so the one success belongs to this call.
    test::await(storyDeleteCredential(useSecureCode("1_2"), outcome.notice("totp"), answer(true), outcome.onError(),
                                      outcome.onSuccess()));
    EXPECT_EQ(ops->callsUnderOverlay, QStringList{"deleteSecureCode(1_2)"});
    EXPECT_EQ(outcome.successes, 1);
}

TEST_F(StoryTest, MoveChecksTheTargetAndTheOwnership)
{
    openVault(1, {folderEvent("1_1", "Work"), codeEvent("1_2", "Door", "1_1")});
    setCurrentVault(1, false);
    // The fake operations treat 9_9 as a shared folder that belongs to somebody else. The second
    // and third cases below rely on it, once as the target and once as the origin.
    ops->notOwned = {QStringLiteral("9_9")};
    // Stands in for the folder picker. The inner lambda copies the id and the flag because it is
    // called after `picking` has returned, when references to its parameters would dangle.
    const auto picking = [](QString id, bool sharedVault) {
        return [id, sharedVault]() -> QCoro::Task<std::optional<FolderForDisplay>> {
            FolderForDisplay folder;
            folder.id = id;
            folder.isSharedVault = sharedVault;
            co_return folder;
        };
    };
    // Built by hand, since the vault opened here holds no shared folder 9_9. The prefix "9_9/" in
    // both identifiers is what places the element inside it.
    auto inSharedVault = std::make_shared<SecureCodeState>();
    inSharedVault->id = QStringLiteral("9_9/1_4");
    inSharedVault->parentID = QStringLiteral("9_9/0_0");

    struct Case {
        const char* label;
        CredentialPtr element;
        QString target;
        bool targetIsSharedVault;
        QStringList notices;
        QStringList calls;
    };
    // Three of the four moves must stop before any operation: 1_2 already lies in 1_1, the target
    // 9_9 is not owned, and neither is the origin of the hand-built element. Of these, the refused
    // target alone gives the user a notice. The last case takes 1_2 from 1_1 up to the root folder
    // 0_0 and goes through.
    const std::vector<Case> cases{
        {"into its own folder", useSecureCode("1_2"), "1_1", false, {}, {}},
        {"into a shared folder of another owner", useSecureCode("1_2"), "9_9", true, {"noWriteAccess"}, {}},
        {"out of a shared folder of another owner", inSharedVault, "0_0", false, {}, {}},
        {"to the top", useSecureCode("1_2"), "0_0", false, {}, {"moveSecureCode(1_2,0_0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ops->calls.clear();
        StoryOutcome outcome;
        test::await(storyMoveCredential(c.element, picking(c.target, c.targetIsSharedVault),
                                        outcome.notice("noWriteAccess"), outcome.onError(), outcome.onSuccess()));
        EXPECT_EQ(outcome.notices, c.notices);
        EXPECT_EQ(ops->calls, c.calls);
        // Success is tied to the operation: a move that stops early must not call onSuccess, or
        // the screen would take it as done.
        EXPECT_EQ(outcome.successes, c.calls.isEmpty() ? 0 : 1);
    }
}

TEST_F(StoryTest, SharingAPersonalCredentialAsksTheNameShownToRecipients)
{
    openVault(1, {codeEvent("1_2", "Door")});
    setCurrentVault(1, false);
    QList<QString> prompted;
    // Makes a name prompt with a fixed reply that also records the name it was offered, so the
    // test can count how often it was asked. A reply of nullopt stands for a cancelled prompt.
    const auto prompt = [&prompted](std::optional<QString> reply) {
        return [&prompted, reply](QString initial) -> QCoro::Task<std::optional<QString>> {
            prompted.append(initial);
            co_return reply;
        };
    };
    StoryOutcome outcome;
    // Both confirmations say yes, so the cancelled prompt is what ends this story. Cancelling is
    // neither a success nor an error: no callback runs, nothing is queued and the indicator stays
    // at success.
    test::await(storyShareCredential(useSecureCode("1_2"), answer(true), answer(true), prompt(std::nullopt),
                                     outcome.onError(), outcome.onSuccess()));
    EXPECT_EQ(prompted.size(), 1);
    EXPECT_TRUE(ops->calls.isEmpty());
    EXPECT_EQ(outcome.successes + outcome.errors, 0);
    EXPECT_EQ(indicator(), SyncState::success);

    test::await(storyShareCredential(useSecureCode("1_2"), answer(true), answer(true), prompt(QStringLiteral("Jo")),
                                     outcome.onError(), outcome.onSuccess()));
    // The typed name "Jo" goes into the operation with the code's identifier. Exact equality also
    // shows that the cancelled attempt left no call behind.
    EXPECT_EQ(ops->calls, QStringList{"setupSharedVaultWithUniqueSecureCode(1_2,Jo)"});
    EXPECT_TRUE(ops->callsUnderOverlay.isEmpty()) << "sharing shows only the indicator";
    EXPECT_EQ(outcome.successes, 1);
}

TEST_F(StoryTest, OnlyWebAddressesReachTheDesktopOpener)
{
    openVault(1, {accountEvent("1_1", "Mail", "secret")});
    setCurrentVault(1, false);
    const auto account = useInternetAccount("1_1");
    // `opened` is what must reach the desktop opener and `shownOnly` what is merely displayed as
    // text. An address may end in neither, when the user declines or the address is invalid.
    struct Case {
        const char* address;
        bool confirm;
        QStringList opened;
        QStringList shownOnly;
        int successes;
        int errors;
    };
    // Port 9 of the loopback address answers nothing: no site asks for Basic authentication.
    const std::vector<Case> cases{
        {"https://127.0.0.1:9/login", true, {"https://127.0.0.1:9/login"}, {}, 1, 0},
        {"file:///etc/passwd", true, {}, {"file:///etc/passwd"}, 0, 0},
        {"smb://server/share", true, {}, {"smb://server/share"}, 0, 0},
        {"http://user:pw@127.0.0.1:9/", false, {}, {}, 0, 0},
        {"http://user:pw@127.0.0.1:9/", true, {"http://user:pw@127.0.0.1:9/"}, {}, 1, 0},
        {"http://exa mple.com", true, {}, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The opener belongs to the fixture and keeps its list between cases, so it is emptied
        // before each one.
        opener->opened.clear();
        StoryOutcome outcome;
        QStringList shownOnly;
        test::await(
            storyOpenAccountLink(account, QString::fromLatin1(c.address),
                                 {.confirmInsecureAddress = answer(c.confirm),
                                  .onShowAddressOnly = [&shownOnly](QString address) { shownOnly.append(address); },
                                  .onBasicAuthentication = outcome.notice("basic"),
                                  .onError = outcome.onError(),
                                  .onSuccess = outcome.onSuccess()}));
        QStringList opened;
        // Turned into text so that the addresses compare with the table as written, user and
        // password included.
        for (const QUrl& url : opener->opened) {
            opened.append(url.toString());
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(shownOnly, c.shownOnly);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_FALSE(overlayShown());
    }
    // This runs after the last case, whose invalid address called onError, so that error leaves
    // the indicator alone as well.
    EXPECT_EQ(indicator(), SyncState::success) << "a refused insecure address is no failure";

    // From here on the opener refuses whatever it is given. A valid, confirmed address then ends
    // in onError and turns the indicator to failure, unlike the invalid address above.
    opener->fail = true;
    StoryOutcome refused;
    test::await(storyOpenAccountLink(account, QStringLiteral("https://127.0.0.1:9/"),
                                     {.confirmInsecureAddress = answer(true),
                                      .onShowAddressOnly = [](QString) {},
                                      .onBasicAuthentication = [] {},
                                      .onError = refused.onError(),
                                      .onSuccess = refused.onSuccess()}));
    EXPECT_EQ(refused.errors, 1);
    EXPECT_EQ(indicator(), SyncState::failure);
    // The list covers the whole test, so the invalid address in the table was not reported either.
    EXPECT_TRUE(reporter->contexts().isEmpty()) << "the desktop's refusal is not ours to report";
}

TEST_F(StoryTest, PasswordHistoryComesFromTheOpenVault)
{
    // Asked before a vault is opened, the story answers with an empty list, so a caller needs no
    // check of its own for a closed vault.
    EXPECT_TRUE(storyGetPasswordHistory(QStringLiteral("1_1")).isEmpty()) << "no open vault: nothing to show";
    openVault(1, {});
    setCurrentVault(1, false);
    // The vault holds no account 1_1, so the one entry can come only from what the operations
    // return: the history is passed on without looking the account up among the vault's elements
    // first.
    ops->history = {PasswordHistoryEntry{"1_1", "old", DateTime::fromParts(2024, 1, 1, 0, 0)}};
    EXPECT_EQ(storyGetPasswordHistory(QStringLiteral("1_1")).size(), 1);
}

} // namespace
