// Two people become trusted contacts through the window, in English and French, each on a data
// folder of their own against the fake personal server: A invites B (code, QR link and message),
// presenting itself under a name full of "&", "#" and "=", which B reads back exactly; then A
// entrusts B with both backups (the master-password one only after a confirmation naming B), B
// hands A's data back as a recovery code, and a third device rebuilds A's vault from that code.
#include "contacts_gui_support.h"

#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/trusted_contact/contact_links.h"
#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"
#include "gui/contacts/contact_code_screens.h"
#include "gui/contacts/contact_list_view.h"
#include "gui/contacts/contact_tile_actions.h"
#include "gui/contacts/new_contact_screens.h"
#include "gui/kit/transfer_code_input.h"
#include "support/refused_writes.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

#include <cerrno>

namespace vornalis::test {
namespace {

// A name that would corrupt a link built without encoding.
const QString kInviterName = QStringLiteral("Tom & Jerry #1 = a+b");

class ContactsInvitationTest : public ContactsGuiTest {
protected:
    // The web link inside the invitation message.
    static QString webLinkOf(const QString& message)
    {
        const qsizetype start = message.indexOf(QStringLiteral("https://"));
        const qsizetype end = message.indexOf(QStringLiteral(" ."), start);
        return start < 0 || end < 0 ? QString() : message.mid(start, end - start);
    }
    TrustedContactStatePtr contactNamed(const QString& name)
    {
        for (const TrustedContactStatePtr& contact : trustedContactListState().value()) {
            if (contact->name == name) {
                return contact;
            }
        }
        return nullptr;
    }
};

// A contact's name is the contact's own choice: its tooltip shows it as written, markup included.
TEST(ContactListTexts, ANameThatLooksLikeMarkupShowsAsWritten)
{
    TrustedContactListModel model;
    TrustedContactState contact;
    contact.id = QStringLiteral("c1");
    contact.name = QStringLiteral("<b>Eve</b><img src=\"https://tracker.example/p.png\">");
    model.setContacts({std::make_shared<const TrustedContactState>(contact)});
    QLabel tip; // what a tooltip shows its text in
    tip.setText(model.data(model.index(0), Qt::ToolTipRole).toString());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&tip);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), contact.name);
}

TEST_P(ContactsInvitationTest, AnInvitationMakesContactsAndTheirBackupsRecoverAVault)
{
    const QString bob = QStringLiteral("Bob");

    // --- A: the empty tab, then an invitation for Bob.
    runAs(QStringLiteral("A"));
    newVault(QStringLiteral("Alice"));
    ContactListView* tab = contactsTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->noContactLabel()->isVisible());
    EXPECT_NE(tab->dataBackupDanger(), nullptr);
    // A vault without a master password of its own has nothing to back up there.
    EXPECT_EQ(tab->passwordBackupDanger(), nullptr);
    EXPECT_TRUE(showsText(tab, texts().contacts_none()));
    shot(QStringLiteral("95_contacts_empty"));

    chooseAddEntry(tab, texts().contacts_generate_invitation());
    auto* first = waitForScreen<NewContactScreen>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(focused(), first->contactNameField());
    EXPECT_EQ(first->inviterNameField()->text(), QStringLiteral("Alice"));
    // Required first.
    key(Qt::Key_Return);
    EXPECT_EQ(first->contactNameError()->text(), texts().field_required());
    typeText(bob);
    first->inviterNameField()->setFocus();
    first->inviterNameField()->selectAll();
    typeText(kInviterName);
    shot(QStringLiteral("95_invitation_1"));
    key(Qt::Key_Return);
    auto* qr = waitForScreen<NewContactQRScreen>();
    ASSERT_NE(qr, nullptr);
    ASSERT_NE(qr->qrCode()->pixmap().isNull(), true);
    shot(QStringLiteral("95_invitation_2"));

    // Both links keep the name and the code whole.
    const QUrl qrLink(qr->qrLink(), QUrl::StrictMode);
    const QUrl webLink(webLinkOf(qr->message()), QUrl::StrictMode);
    ASSERT_TRUE(qrLink.isValid());
    ASSERT_TRUE(webLink.isValid()) << qr->message().toStdString();
    EXPECT_EQ(webLink.host(), makerWebAppHost());
    QString code;
    for (const QUrl& link : {qrLink, webLink}) {
        const QUrlQuery query(link);
        EXPECT_EQ(query.allQueryItemValues(QStringLiteral("name"), QUrl::FullyDecoded), QStringList{kInviterName});
        const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
        ASSERT_EQ(codes.size(), 1);
        code = codes.first();
    }
    EXPECT_EQ(NewContactScanScreen::codeFromInvitationLink(qr->qrLink()), code);
    click(qr->finishButton());
    waitForScreen<VaultScreen>();
    tab = contactsTab();
    ASSERT_TRUE(contactNamed(bob) && contactNamed(bob)->invitationPending);
    QMenu* menu = openContactMenu(tab, bob);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(describe(menu),
              (QStringList{texts().contact_reinvite(), "-", "[" + texts().contact_other_actions() + "]",
                           texts().contact_edit_name(), "!" + texts().delete_label()}));
    menu->close();

    // --- B: takes the invitation with the code (a malformed one first) and names A.
    runAs(QStringLiteral("B"));
    newVault(QStringLiteral("Bob's vault"));
    tab = contactsTab();
    chooseAddEntry(tab, texts().contacts_scan_invitation());
    auto* scan = waitForScreen<NewContactScanScreen>();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(focused(), scan->codeInput()->field());
    // Pasted links that are no invitation, or malformed ones, leave nothing usable and no crash.
    for (const QString& bad :
         {QStringLiteral("vornalis://contact-protocol?name=x"), QStringLiteral("vornalis://%zz"),
          QStringLiteral("https://evil.example/contact-protocol?code=") + code, QStringLiteral("::::"), QString()}) {
        scan->onScanned(bad);
        EXPECT_EQ(scan->codeInput()->code(), QString()) << bad.toStdString();
    }
    // Well-formed codes that open no invitation: one no invitation has, and a mistyped first secret
    // (which the server refuses without spending the invitation).
    const QStringList parts = code.split(QLatin1Char('-'));
    ASSERT_EQ(parts.size(), 3);
    const struct {
        QString code;
        QString toast;
    } wrongCodes[] = {
        {QStringLiteral("abcdefgh-abcdefgh-abcdefgh"), texts().invitation_cancelled()},
        {parts[0] + QStringLiteral("-zzzzzzzz-") + parts[2], texts().physical_transfer_bad_code()},
    };
    for (const auto& wrong : wrongCodes) {
        root()->toasts()->clear();
        scan->codeInput()->field()->clear();
        scan->codeInput()->field()->setFocus();
        typeText(wrong.code);
        key(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return toasts().contains(wrong.toast); })) << wrong.code.toStdString();
        EXPECT_EQ(navigator()->top(), scan);
    }
    scan->codeInput()->field()->clear();
    scan->codeInput()->field()->setFocus();
    typeText(code);
    EXPECT_EQ(scan->codeInput()->code(), code);
    shot(QStringLiteral("96_scan_invitation"));
    key(Qt::Key_Return);
    auto* naming = waitForScreen<NewContactSetNameScreen>();
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->nameField()->text(), kInviterName);
    EXPECT_EQ(focused(), naming->nameField());
    shot(QStringLiteral("96_choose_contact_name"));
    key(Qt::Key_Return);
    waitForScreen<VaultScreen>();
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().trusted_contact_added(kInviterName)); }));
    tab = contactsTab();
    ASSERT_TRUE(contactNamed(kInviterName));
    EXPECT_FALSE(contactNamed(kInviterName)->invitationPending);

    // --- A: Bob has accepted; A entrusts both backups to him.
    runAs(QStringLiteral("A"));
    openVault(QStringLiteral("Alice"));
    synchronise();
    tab = contactsTab();
    ASSERT_TRUE(contactNamed(bob));
    EXPECT_FALSE(contactNamed(bob)->invitationPending);
    menu = openContactMenu(tab, bob);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(describe(menu),
              (QStringList{"[" + texts().contact_my_data() + "]", texts().contact_entrust_data_backup(),
                           texts().contact_give_password_backup(), "-", "[" + texts().contact_their_data() + "]", "-",
                           "[" + texts().contact_other_actions() + "]", texts().contact_edit_name(),
                           "!" + texts().delete_label()}));
    shotWithPopup(QStringLiteral("95_contact_menu"), menu);
    choose(menu, texts().contact_entrust_data_backup());
    InWindowDialog* asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(showsText(asked, texts().contact_entrust_data_backup_message(bob)));
    click(button(asked, texts().dialog_proceed()));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().contact_data_backup_sent(bob)); }));

    // Handing over the master-password backup asks first, naming Bob; a refusal sends nothing.
    for (const bool accept : {false, true}) {
        menu = openContactMenu(tab, bob);
        ASSERT_NE(menu, nullptr);
        choose(menu, texts().contact_give_password_backup());
        asked = dialog();
        ASSERT_NE(asked, nullptr);
        EXPECT_TRUE(showsText(asked, texts().contact_give_password_backup_message(bob)));
        EXPECT_TRUE(texts().contact_give_password_backup_message(bob).contains(bob));
        // A hasty Return does not hand it over.
        EXPECT_EQ(focused(), button(asked, texts().dialog_cancel()));
        if (!accept) {
            shot(QStringLiteral("95_give_password_backup"));
            key(Qt::Key_Return);
            EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
            EXPECT_FALSE(contactNamed(bob)->hasMyMasterPasswordBackup);
            continue;
        }
        click(button(asked, texts().dialog_proceed()));
        EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().forgotten_password_activated()); }));
    }
    ASSERT_TRUE(waitFor([&] { return contactNamed(bob) && contactNamed(bob)->hasMyMasterPasswordBackup; }));
    EXPECT_TRUE(contactNamed(bob)->hasMyDataBackup);
    EXPECT_EQ(tab->dataBackupDanger(), nullptr);
    shot(QStringLiteral("95_contacts_listed"));

    // --- B: holds A's backups and hands the data back as a recovery code, after the identity check.
    runAs(QStringLiteral("B"));
    openVault(QStringLiteral("Bob's vault"));
    synchronise();
    tab = contactsTab();
    ASSERT_TRUE(waitFor([&] {
        const auto alice = contactNamed(kInviterName);
        return alice && alice->iHaveHisDataBackup && alice->iHaveHisMasterPasswordBackup;
    }));
    menu = openContactMenu(tab, kInviterName);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(describe(menu).contains(texts().contact_generate_data_code()));
    EXPECT_TRUE(describe(menu).contains(texts().contact_generate_password_code()));
    choose(menu, texts().contact_generate_data_code());
    asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(focused(), button(asked, texts().dialog_cancel()));
    const QString proceed = appLocale().toUpper(texts().contact_identity_confirm(kInviterName));
    // The name is shown whole on the button: its "&" is no keyboard mnemonic.
    ASSERT_NE(button(asked, proceed), nullptr);
    EXPECT_EQ(button(asked, proceed)->text(), QString(proceed).replace(QLatin1Char('&'), QStringLiteral("&&")));
    shot(QStringLiteral("97_identity_confirmation"));
    click(button(asked, proceed));
    auto* codeScreen = waitForScreen<ContactBackupToRestoreScreen>();
    ASSERT_NE(codeScreen, nullptr);
    shot(QStringLiteral("97_data_recovery_code"));
    const QString recoveryCode =
        QUrlQuery(QUrl(codeScreen->link())).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    EXPECT_EQ(codeScreen->link(), QStringLiteral("vornalis://backup-protocol?code=") + recoveryCode);
    click(codeScreen->finishButton());
    waitForScreen<VaultScreen>();

    // The master-password code: the identity, then the version question.
    menu = openContactMenu(contactsTab(), kInviterName);
    ASSERT_NE(menu, nullptr);
    choose(menu, texts().contact_generate_password_code());
    click(button(dialog(), proceed));
    asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(showsText(asked, texts().contact_version_question()));
    click(button(asked, texts().contact_version_new()));
    auto* passwordCode = waitForScreen<ContactMasterPasswordToRestoreScreen>();
    ASSERT_NE(passwordCode, nullptr);
    EXPECT_TRUE(passwordCode->link().startsWith(QStringLiteral("vornalis://password-backup-protocol?code=")));
    shot(QStringLiteral("97_password_recovery_code"));
    click(passwordCode->finishButton());
    waitForScreen<VaultScreen>();

    // --- A third device rebuilds A's vault from Bob's code.
    runAs(QStringLiteral("C"));
    SubmitPersoVaultRecoveryCodeCallbacks callbacks;
    QStringList outcome;
    callbacks.leaveRecoveryScreens = [] {};
    callbacks.onUnexpectedError = [&] { outcome.append(QStringLiteral("unexpected")); };
    callbacks.askMasterPassword = [](CheckPasswordCallback) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    callbacks.onVaultRestored = [&](const QString& name) { outcome.append(name); };
    callbacks.onError = [&](std::exception_ptr) { outcome.append(QStringLiteral("error")); };
    callbacks.onVaultNameAlreadyUsed = [&](const QString&) { outcome.append(QStringLiteral("taken")); };
    await(storySubmitPersoVaultRecoveryCode(recoveryCode, QStringLiteral("Alice again"), callbacks));
    EXPECT_EQ(outcome, QStringList{QStringLiteral("Alice again")});
    navigator()->popToRoot();
    openVault(QStringLiteral("Alice again"));
    tab = contactsTab();
    EXPECT_TRUE(waitFor([&] { return contactNamed(bob) != nullptr; }));
}

// An invitation made from its form while one of its requests fails (the server away, a refusal, a
// 5xx, an answer lost after the server acted) or while the disk refuses the contact: it ends on its
// code, or it fails and the form stays open, and its retry ends on its code. Either way the vault
// holds one contact of that name, here, after a lock, and on the server, with the invitation shown
// leading to it, and no other relationship of the vault is left open on the server (but the one
// whose creation's answer was lost, which the vault never heard of and nobody was invited to).
TEST_P(ContactsInvitationTest, AnInvitationMakesOneContactWhateverFails)
{
    const QString create = QStringLiteral("create-trusted-contact-relationship");
    const QString generate = QStringLiteral("generate-contact-invitation");
    const QString upload = QStringLiteral("update-perso-vault-events");
    RefusedWrites refused;
    QString serverUrl;
    std::shared_ptr<PersoVaultOrchestrator> alice;
    const auto refuse = [&](int error) {
        return [&, error] { refused.refuse(PersoVaultPersistor::fileName(alice->vaultIndex()), error); };
    };
    const auto inject = [&](const QString& route, int status, const QByteArray& body) {
        return [&, route, status, body] { server.injectOnce(route, status, body); };
    };
    const auto loseAnswer = [&](const QString& route) { return [&, route] { server.loseAnswerOnce(route); }; };
    const struct {
        const char* what;
        std::function<void()> fault;
        // Whether the first attempt ends on the code (the contact saved here, not yet sent).
        bool done;
        // The sentence the failure says, when it is not the form's own words.
        std::function<QString(const AppLocalizations&)> said;
        // A relationship made on the server that the vault never heard of.
        bool strayRelationship = false;
    } rows[] = {
        {"the server away",
         [&] {
             serverUrl = server.baseUrl();
             server.stop();
         },
         false},
        {"the relationship's request failing (5xx)", inject(create, 500, "{}"), false},
        {"the relationship's request refused (4xx)", inject(create, 400, R"({"error":"boom"})"), false},
        {"the relationship's answer lost", loseAnswer(create), false, {}, true},
        {"the code's request failing (5xx)", inject(generate, 500, "{}"), false},
        {"the code's request refused (4xx)", inject(generate, 403, R"({"error":"not_allowed"})"), false},
        {"the code's answer lost", loseAnswer(generate), false},
        {"the contact's upload failing (5xx)", inject(upload, 500, "{}"), true},
        {"the contact's upload refused (4xx)", inject(upload, 400, R"({"error":"boom"})"), true},
        {"the contact's upload answer lost", loseAnswer(upload), true},
        {"a full disk", refuse(ENOSPC), false, [](const AppLocalizations& t) { return t.disk_full_exception(); }},
        {"a read-only disk", refuse(EROFS), false,
         [](const AppLocalizations& t) { return t.folder_not_writable_exception(); }},
    };
    const auto faultGone = [&] {
        refused.allow();
        server.clearInjections();
        if (!serverUrl.isEmpty()) {
            ASSERT_TRUE(server.restart());
            ASSERT_EQ(server.baseUrl(), serverUrl);
            serverUrl.clear();
        }
    };
    const auto contactsHere = [&](const QString& name) {
        const auto state = alice->unlockedState();
        return state ? int(std::count_if(state->trustedContacts.begin(), state->trustedContacts.end(),
                                         [&](const TrustedContactDTO& c) { return c.name == name; }))
                     : -1;
    };

    runAs(QStringLiteral("A"));
    newVault(QStringLiteral("Alice"));
    alice = personalVault(currentVault().value()->index);
    const QString syncId = alice->content()->metadata.syncID.value_or(QString());
    ASSERT_FALSE(syncId.isEmpty());
    int strays = 0;
    QStringList names;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = QStringLiteral("Bob ") + QString::number(names.size() + 1);
        names.append(name);
        root()->toasts()->clear();
        row.fault();
        chooseAddEntry(contactsTab(), texts().contacts_generate_invitation());
        auto* form = waitForScreen<NewContactScreen>();
        ASSERT_NE(form, nullptr);
        typeText(name);
        key(Qt::Key_Return);
        if (!row.done) {
            // Failed, and the form offers to try again: nothing of the contact is here.
            const QString sentence = row.said ? row.said(texts()) : texts().unknown_error();
            ASSERT_TRUE(waitFor([&] { return toasts().join(QLatin1Char('|')).contains(sentence); }))
                << toasts().join('|').toStdString();
            ASSERT_TRUE(waitFor([&] { return form->nextButton()->isEnabled(); }));
            EXPECT_EQ(navigator()->top(), form);
            EXPECT_EQ(contactsHere(name), 0);
            faultGone();
            ASSERT_FALSE(HasFatalFailure());
            root()->toasts()->clear();
            click(form->nextButton());
        }
        auto* qr = waitForScreen<NewContactQRScreen>();
        ASSERT_NE(qr, nullptr) << toasts().join('|').toStdString();
        EXPECT_FALSE(toasts().contains(texts().unknown_error())) << toasts().join('|').toStdString();
        faultGone();
        ASSERT_FALSE(HasFatalFailure());
        const QString code = QUrlQuery(QUrl(qr->qrLink())).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        click(qr->finishButton());
        waitForScreen<VaultScreen>();
        synchronise();

        // One contact, here and on the server, which the code shown invites to.
        ASSERT_EQ(contactsHere(name), 1);
        const auto onServer = foldedOnServer(*alice);
        ASSERT_TRUE(onServer);
        QStringList serverNames;
        for (const TrustedContactDTO& contact : onServer->trustedContacts) {
            serverNames.append(contact.name);
        }
        EXPECT_EQ(serverNames, names);
        const TrustedContactDTO& made = alice->unlockedState()->trustedContacts.back();
        EXPECT_EQ(made.name, name);
        EXPECT_EQ(server.invitationRelationship(code.section(QLatin1Char('-'), 0, 0)), made.id);
        strays += row.strayRelationship ? 1 : 0;
        EXPECT_EQ(server.liveRelationshipsCreatedBy(syncId).size(), names.size() + strays);
    }

    // The vault's file holds them once each too: back on the vault list, it is locked.
    root()->systemBack();
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    ASSERT_FALSE(alice->isUnlocked());
    openVault(QStringLiteral("Alice"));
    for (const QString& name : names) {
        EXPECT_EQ(contactsHere(name), 1) << name.toStdString();
    }
    reporter->reports.clear(); // the failures are reported, as they should be
}

INSTANTIATE_TEST_SUITE_P(Languages, ContactsInvitationTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
