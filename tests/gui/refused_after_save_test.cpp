// A change saved on this device that the personal server then refuses (this device revoked from
// the vault, or this version of the application too old) exists: the form closes as after a save,
// the element shows in the list, and the refusal is told in its own sentence beside the success.
// Nothing is left to press: a second Save can never make the element twice. Every form that
// creates or edits an element of the vault (internet account, secure code, card, IBAN, connector
// account), in English and French, against the fake server answering {"error": "device_revoked"}
// or {"error": "deprecated_app"}.
#include "gui_fixture.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "form_typing.h"
#include "gui/credentials/add_menu_flows.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/folder_dialogs.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/secure_code_form.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/payments/payment_forms.h"
#include "gui/payments/payment_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "payments_gui_support.h"
#include "support/local_http_server.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <tuple>

namespace vornalis::test {
namespace {

enum class ServerRefusal { deviceRevoked, appOutdated };

struct RefusalTexts {
    const char* locale;
    QString revoked;
    QString outdated;
};

void PrintTo(const RefusalTexts& texts, std::ostream* os) { *os << texts.locale; }

const RefusalTexts kEnglishRefusals{"en_GB", QStringLiteral("Your device was revoked."),
                                    QStringLiteral("Your app is not up to date.")};
const RefusalTexts kFrenchRefusals{"fr_FR", QStringLiteral("Votre appareil a été révoqué."),
                                   QStringLiteral("Votre application n'est pas à jour.")};

// One form of the vault: how its creation and its edition screens are opened and filled, what
// they say once saved, and how many stored elements bear a name.
struct SavedForm {
    const char* what;
    // Opens the screen, fills it with the name and answers its Save button.
    std::function<QAbstractButton*(const QString& name)> create;
    // Opens the edition of the element first made, renames it and answers its Save button.
    std::function<QAbstractButton*(const QString& name)> edit;
    std::function<qsizetype(const QString& name)> countNamed;
    std::function<qsizetype()> count;
    QString created;
    QString edited;
};

class RefusedAfterSaveTest : public GuiTest,
                             public ::testing::WithParamInterface<std::tuple<RefusalTexts, ServerRefusal>> {
protected:
    void TearDown() override
    {
        // No synchronisation outlives the server.
        waitFor([] { return synchronizationState().value() != SyncState::syncing; }, 10000);
        GuiTest::TearDown();
    }
    const RefusalTexts& lang() const { return std::get<0>(GetParam()); }
    QString refusalSentence() const
    {
        return std::get<1>(GetParam()) == ServerRefusal::deviceRevoked ? lang().revoked : lang().outdated;
    }

    // The vault "Test" with one element of each kind made while the server still takes them.
    void openSeededVault()
    {
        startApp(QLocale(QString::fromLatin1(lang().locale)));
        waitForScreen<VaultListScreen>();
        vault = createPersonalVault(QStringLiteral("Test"));
        const auto failed = [] { ADD_FAILURE() << "the seed was refused"; };
        await(storyAddInternetAccount(
            {.name = QStringLiteral("Forum"), .password = QStringLiteral("pw-1"), .parentID = kRootFolderId}, failed,
            [] {}));
        await(storyAddSecureCode(
            {.name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .parentID = kRootFolderId}, failed,
            [] {}));
        await(storyAddCreditCard(visaCard(QStringLiteral("123"), QStringLiteral("75001")), failed, [] {}));
        await(storyAddIban(bankIban(), failed, [] {}));
        await(vault->createConnectorAccount({.name = QStringLiteral("Shop"),
                                             .login = QStringLiteral("user-1"),
                                             .password = QStringLiteral("pw"),
                                             .url = partner.url(QStringLiteral("/partner"))}));
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        vaultScreen = waitForScreen<VaultScreen>();
        ASSERT_NE(vaultScreen, nullptr);
        ASSERT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
    }

    // From now on the server refuses this device, as the documents say it answers.
    void refuse()
    {
        if (std::get<1>(GetParam()) == ServerRefusal::deviceRevoked) {
            server.revokeDeviceOnServer(*vault->content()->metadata.syncID,
                                        int(vault->content()->metadata.currentDeviceIndex));
        } else {
            server.setMinimumAppVersion(QStringLiteral("99.0.0"));
        }
    }

    // Presses Save and expects the form done: the vault screen back, the success and the refusal
    // both said. When the form still offers Save, it is pressed a second time, as a user would.
    void expectSavedDespiteTheRefusal(QAbstractButton* save, const QString& savedText)
    {
        ASSERT_NE(save, nullptr);
        const QPointer<QAbstractButton> button(save);
        root()->toasts()->clear();
        click(save);
        ASSERT_TRUE(waitFor([&] { return toasts().contains(refusalSentence()); }))
            << toasts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(toasts().contains(savedText)) << toasts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(waitFor([&] { return navigator()->top() == vaultScreen; }, 3000)) << "the form is done";
        if (button && button->isVisible() && waitFor([&] { return button && button->isEnabled(); }, 2000)) {
            root()->toasts()->clear();
            click(button);
            waitFor([&] { return !toasts().isEmpty(); }, 5000);
        }
        ASSERT_TRUE(waitFor([&] { return navigator()->top() == vaultScreen; }));
        waitFor([] { return synchronizationState().value() != SyncState::syncing; });
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen* vaultScreen = nullptr;
    LocalHttpServer partner{[](const HttpRequest& request) {
        if (request.path.endsWith("/create-account")) {
            return HttpResponse::json(200, R"({"userId":"user-7"})");
        }
        return HttpResponse::json(401, R"({"message":"unknown user"})");
    }};
};

TEST_P(RefusedAfterSaveTest, EveryFormEndsAsSavedAndSaysWhyTheServerRefused)
{
    openSeededVault();
    const AppLocalizations& t = texts();
    const std::vector<SavedForm> kinds = {
        {"internet account",
         [&](const QString& name) -> QAbstractButton* {
             openInternetAccountCreation();
             auto* screen = waitForScreen<InternetAccountCreationScreen>();
             retype(screen->form()->nameField(), name);
             retype(screen->form()->passwordField(), QStringLiteral("Kept-Secret-1"));
             return screen->form()->saveButton();
         },
         [&](const QString& name) -> QAbstractButton* {
             openInternetAccountEdition(accountsNamed(QStringLiteral("Forum")).first()->id);
             auto* screen = waitForScreen<InternetAccountEditionScreen>();
             retype(screen->form()->nameField(), name);
             return screen->form()->saveButton();
         },
         [&](const QString& name) { return accountsNamed(name).size(); },
         [] { return internetAccountListState().value().size(); }, t.account_created(), t.account_edited()},
        {"secure code",
         [&](const QString& name) -> QAbstractButton* {
             openSecureCodeCreation();
             auto* screen = waitForScreen<SecureCodeCreationScreen>();
             retype(screen->form()->nameField(), name);
             retype(screen->form()->codeField(), QStringLiteral("9876"));
             return screen->form()->saveButton();
         },
         [&](const QString& name) -> QAbstractButton* {
             openSecureCodeEdition(secureCodeListState().value().first()->id);
             auto* screen = waitForScreen<SecureCodeEditionScreen>();
             retype(screen->form()->nameField(), name);
             return screen->form()->saveButton();
         },
         [&](const QString& name) {
             const auto list = secureCodeListState().value();
             return qsizetype(std::count_if(list.begin(), list.end(), [&](const auto& e) { return e->name == name; }));
         },
         [] { return secureCodeListState().value().size(); }, t.code_created(), t.code_edited()},
        {"payment card",
         [&](const QString& name) -> QAbstractButton* {
             openCreditCardCreation();
             auto* screen = waitForScreen<CreditCardCreationScreen>();
             retype(screen->form()->titleField(), name);
             retype(screen->form()->numberField(), QStringLiteral("371449635398431"));
             retype(screen->form()->nameField(), QStringLiteral("BOB RAY"));
             retype(screen->form()->expiryField(), QStringLiteral("1132"));
             retype(screen->form()->cvvField(), QStringLiteral("456"));
             retype(screen->form()->postalCodeField(), QStringLiteral("69002"));
             return screen->form()->saveButton();
         },
         [&](const QString& name) -> QAbstractButton* {
             openCreditCardEdition(creditCardListState().value().first()->id);
             auto* screen = waitForScreen<CreditCardEditionScreen>();
             retype(screen->form()->titleField(), name);
             return screen->form()->saveButton();
         },
         [&](const QString& name) {
             const auto list = creditCardListState().value();
             return qsizetype(
                 std::count_if(list.begin(), list.end(), [&](const auto& e) { return e->cardTitle == name; }));
         },
         [] { return creditCardListState().value().size(); }, t.credit_card_saved(), t.credit_card_saved()},
        {"IBAN",
         [&](const QString& name) -> QAbstractButton* {
             openIbanCreation();
             auto* screen = waitForScreen<IbanCreationScreen>();
             retype(screen->form()->titleField(), name);
             retype(screen->form()->ibanField(), QStringLiteral("DE89370400440532013000"));
             retype(screen->form()->bicField(), QStringLiteral("DEUTDEFF"));
             retype(screen->form()->holderField(), QStringLiteral("BOB RAY"));
             return screen->form()->saveButton();
         },
         [&](const QString& name) -> QAbstractButton* {
             openIbanEdition(ibanListState().value().first()->id);
             auto* screen = waitForScreen<IbanEditionScreen>();
             retype(screen->form()->titleField(), name);
             return screen->form()->saveButton();
         },
         [&](const QString& name) {
             const auto list = ibanListState().value();
             return qsizetype(
                 std::count_if(list.begin(), list.end(), [&](const auto& e) { return e->ibanTitle == name; }));
         },
         [] { return ibanListState().value().size(); }, t.iban_created(), t.iban_saved()},
        {"connector account",
         [&](const QString& name) -> QAbstractButton* {
             navigator()->navigateTo(std::make_unique<CreateConnectorAccountScreen>(
                 partner.url(QStringLiteral("/partner")), QStringLiteral("b1"), QList<ButtonFieldDeclaration>{}));
             auto* screen = waitForScreen<CreateConnectorAccountScreen>();
             retype(screen->titleField(), name);
             return screen->createButton();
         },
         [&](const QString& name) -> QAbstractButton* {
             openConnectorAccountEdition(*connectorAccountListState().value().first());
             auto* screen = waitForScreen<EditConnectorAccountScreen>();
             retype(screen->titleField(), name);
             return screen->saveButton();
         },
         [&](const QString& name) {
             const auto list = connectorAccountListState().value();
             return qsizetype(std::count_if(list.begin(), list.end(), [&](const auto& e) { return e->name == name; }));
         },
         [] { return connectorAccountListState().value().size(); }, t.account_created(), t.account_edited()},
    };
    refuse();

    for (const SavedForm& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const qsizetype before = kind.count();

        // A creation: the element is made once, and kept in the list.
        const QString made = QStringLiteral("Made while refused");
        expectSavedDespiteTheRefusal(kind.create(made), kind.created);
        EXPECT_EQ(kind.countNamed(made), 1);
        EXPECT_EQ(kind.count(), before + 1);

        // An edition of the element first made: renamed once.
        const QString renamed = QStringLiteral("Renamed while refused");
        expectSavedDespiteTheRefusal(kind.edit(renamed), kind.edited);
        EXPECT_EQ(kind.countNamed(renamed), 1);
        EXPECT_EQ(kind.count(), before + 1);
    }
    shot(QStringLiteral("93_saved_then_refused"));

    // The changes wait in the vault file, as a restart finds them.
    auto reader =
        PersoVaultOrchestrator::create(PersoVaultPublicDescription{vault->vaultIndex(), QStringLiteral("Test")});
    await(reader->authWithoutPassword());
    EXPECT_EQ(reader->content()->eventQueue.size(), 2 * qsizetype(kinds.size()));
    reporter->reports.clear(); // the refusals are reported, as they should be
}

// A folder goes the same way: its dialog has closed before the story runs, and the folder made
// on this device is said made, never "Cannot create folder", which would have the user make it again.
TEST_P(RefusedAfterSaveTest, AFolderMadeWhileRefusedIsSaidMade)
{
    openSeededVault();
    const AppLocalizations& t = texts();
    const auto foldersNamed = [](const QString& name) {
        const auto list = flatFolderListState().value();
        return std::count_if(list.begin(), list.end(), [&](const auto& row) { return row.element->name == name; });
    };
    refuse();
    root()->toasts()->clear();
    auto adding = addFolderFlow(vaultScreen);
    auto* dialog = waitForDialog<FolderCreationDialog>();
    ASSERT_NE(dialog, nullptr);
    typeText(QStringLiteral("Made while refused"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(refusalSentence()); }))
        << toasts().join(QLatin1Char('|')).toStdString();
    await(std::move(adding));
    EXPECT_TRUE(toasts().contains(t.folder_created())) << toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(toasts().contains(t.cannot_create_folder()));
    EXPECT_EQ(foldersNamed(QStringLiteral("Made while refused")), 1);
    waitFor([] { return synchronizationState().value() != SyncState::syncing; });
    reporter->reports.clear();
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedAfterSaveTest,
                         ::testing::Combine(::testing::Values(kEnglishRefusals, kFrenchRefusals),
                                            ::testing::Values(ServerRefusal::deviceRevoked,
                                                              ServerRefusal::appOutdated)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).locale).substr(0, 2)
                                 + (std::get<1>(info.param) == ServerRefusal::deviceRevoked ? "_revoked" : "_outdated");
                         });

} // namespace
} // namespace vornalis::test
