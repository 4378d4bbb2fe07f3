// Partner connector accounts in the application, in English and French: an account created
// through the engine opens from its row with its address and "Connect"; its edition (title,
// shared e-mail address, note) accepts an address in capitals, refuses a malformed one, closes
// without a toast when nothing changed and says "Account edited" otherwise; the creation screen
// built from a partner's field declarations checks the mandatory fields and carries the
// newsletter choice; the title dialog of an imported account; a partner link's failures told in a
// sentence of the user's language.
#include "gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/kit/tile_card.h"
#include "gui/vaults/choose_vault_to_unlock.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/local_http_server.h"
#include "support/partner_fields.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>

namespace vornalis::test {
namespace {

class ConnectorAccountTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    VaultScreen* openVault()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        vault = createPersonalVault(QStringLiteral("Test"));
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        auto* screen = waitForScreen<VaultScreen>();
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        return screen;
    }
    ViewModelPtr<ConnectorAccountState> account() const
    {
        const auto accounts = connectorAccountListState().value();
        return accounts.isEmpty() ? nullptr : accounts.first();
    }
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_P(ConnectorAccountTest, AnAccountMadeByTheEngineOpensAndIsEdited)
{
    auto* vaultScreen = openVault();
    ASSERT_NE(vaultScreen, nullptr);
    JsonObjectList data{partnerField("email", Json{{"address", "me@example.org"}}),
                        partnerField("firstname", Json("Ann"))};
    await(vault->createConnectorAccount({.name = QStringLiteral("Shop"),
                                         .login = QStringLiteral("user-1"),
                                         .password = QStringLiteral("pw"),
                                         .url = QStringLiteral("https://shop.example/partner"),
                                         .accountData = data}));
    ASSERT_TRUE(waitFor([&] { return account() != nullptr; }));

    // Its row unfolds its card in the list.
    CredentialsView* list = credentialsOf(vaultScreen);
    ASSERT_TRUE(waitFor([&] { return list->model()->rowCount() == 1; }));
    list->list()->setFocus();
    list->list()->setCurrentIndex(list->model()->index(0));
    key(Qt::Key_Return);
    auto* tile = qobject_cast<ConnectorAccountTile*>(list->expandedContent());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(navigator()->top(), vaultScreen);
    EXPECT_EQ(tile->card()->valueLabel()->text(), QStringLiteral("https://shop.example/partner"));
    EXPECT_EQ(tile->connectButton()->accessibleName(), texts().connector_connect());
    shot(QStringLiteral("66_connector_tile"));

    // The edition: the e-mail entry alone is shown, besides the title and the note.
    openConnectorAccountEdition(*account());
    auto* edition = waitForScreen<EditConnectorAccountScreen>();
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->titleField()->text(), QStringLiteral("Shop"));
    ASSERT_EQ(edition->emailFields().size(), 1);
    EXPECT_EQ(edition->emailFields()[0]->text(), QStringLiteral("me@example.org"));
    EXPECT_EQ(focused(), edition->titleField());
    shot(QStringLiteral("66_connector_edition"));

    // Nothing changed: Enter closes the screen, with no toast and no request to the partner.
    key(Qt::Key_Return);
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_FALSE(toasts().contains(texts().account_edited()));

    // A new title and note: saved, said so.
    openConnectorAccountEdition(*account());
    edition = waitForScreen<EditConnectorAccountScreen>();
    edition->titleField()->selectAll();
    typeText(QStringLiteral("Shop 2"));
    edition->noteField()->setFocus();
    typeText(QStringLiteral("Loyalty card"));
    click(edition->saveButton());
    ASSERT_EQ(waitForScreen<VaultScreen>(), vaultScreen);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().account_edited()); }));
    EXPECT_TRUE(waitFor([&] { return account()->name == QStringLiteral("Shop 2"); }));
    EXPECT_EQ(account()->note, QStringLiteral("Loyalty card"));
}

TEST_P(ConnectorAccountTest, AddressesAreCheckedWithoutCase)
{
    openVault();
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"me@example.org", true}, {"Me.Name@Example.ORG", true}, {"ME@EXAMPLE.ORG", true},
        {"me@", false},           {"example.org", false},        {"", false},
    };
    for (const Case& c : cases) {
        const auto error = EditConnectorAccountScreen::emailError(QString::fromUtf8(c.text));
        EXPECT_EQ(!error.has_value(), c.valid) << c.text;
        if (error) {
            EXPECT_EQ(*error,
                      QString::fromUtf8(c.text).isEmpty() ? texts().field_required() : texts().invalid_format());
        }
    }
}

TEST_P(ConnectorAccountTest, TheCreationScreenFollowsThePartnersDeclarations)
{
    openVault();
    const QList<ButtonFieldDeclaration> fields{
        {RequestableField::firstname, QStringLiteral("First name"), true},
        {RequestableField::email, QStringLiteral("E-mail"), std::nullopt},
        {RequestableField::newsletterConsent, QStringLiteral("newsletter"), std::nullopt},
        {RequestableField::phoneNumber, QStringLiteral("Phone"), false},
    };
    auto* screen = new CreateConnectorAccountScreen(QStringLiteral("https://shop.example/partner"),
                                                    QStringLiteral("button-1"), fields);
    navigator()->navigateTo(std::unique_ptr<Screen>(screen));
    ASSERT_EQ(waitForScreen<CreateConnectorAccountScreen>(), screen);
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("shop.example"));
    ASSERT_EQ(screen->fieldEditors().size(), 3);
    ASSERT_NE(screen->newsletterBox(), nullptr);
    EXPECT_EQ(screen->newsletterBox()->text(), texts().connector_newsletter());
    EXPECT_EQ(screen->fieldEditors()[1]->text(), QString()) << "a personal vault proposes no address";
    shot(QStringLiteral("67_connector_creation"));

    // Enter moves on; the mandatory first name, left empty, stops the creation.
    EXPECT_EQ(focused(), screen->titleField());
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), screen->fieldEditors()[0]);
    screen->fieldEditors()[2]->setFocus();
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(screen, texts().field_required()));
    EXPECT_EQ(focused(), screen->fieldEditors()[0]);
    EXPECT_EQ(navigator()->top(), screen);

    // One value per declaration, in order; the newsletter as the box says.
    typeText(QStringLiteral("Ann"));
    screen->newsletterBox()->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(screen->fieldValues(),
              (QStringList{QStringLiteral("Ann"), QString(), QStringLiteral("true"), QString()}));
}

TEST_P(ConnectorAccountTest, APartnerRefusalSaysWhyAndTheNewsletterChoiceIsSent)
{
    openVault();
    LocalHttpServer partner(
        [](const HttpRequest&) { return HttpResponse::json(403, R"({"message":"closed to new users"})"); });
    const QList<ButtonFieldDeclaration> fields{
        {RequestableField::email, QStringLiteral("E-mail"), true},
        {RequestableField::newsletterConsent, QStringLiteral("newsletter"), std::nullopt},
    };
    auto* screen =
        new CreateConnectorAccountScreen(partner.url(QStringLiteral("/partner")), QStringLiteral("b1"), fields);
    navigator()->navigateTo(std::unique_ptr<Screen>(screen));
    ASSERT_EQ(waitForScreen<CreateConnectorAccountScreen>(), screen);
    screen->fieldEditors()[0]->setText(QStringLiteral("me@example.org"));
    screen->newsletterBox()->setFocus();
    key(Qt::Key_Space);
    screen->fieldEditors()[0]->setFocus();
    key(Qt::Key_Return); // the last text field: Enter creates
    ASSERT_TRUE(waitFor([&] { return !toasts().isEmpty(); }));
    const QString expected =
        texts().connector_creation_error(texts().connector_forbidden_exception(QStringLiteral("closed to new users")));
    EXPECT_EQ(toasts().last(), expected);
    EXPECT_GT(toasts().last().size(), texts().connector_creation_error(QString()).size()) << "no reason given";
    EXPECT_EQ(navigator()->top(), screen) << "a refused creation keeps the screen";
    EXPECT_TRUE(screen->createButton()->isEnabled());
    ASSERT_FALSE(partner.requests().isEmpty());
    const QString body = partner.requests().last().bodyText();
    EXPECT_TRUE(body.contains(QStringLiteral(R"({"type":"newsletterConsent","key":"newsletter","value":true})")))
        << body.toStdString();
    EXPECT_TRUE(connectorAccountListState().value().isEmpty());
}

// Each value of a new account lands in its own field: the title typed as its name, the user id
// the partner answered as its login, the password sent to the partner, the partner's address.
TEST_P(ConnectorAccountTest, ACreatedAccountKeepsEachValueInItsOwnField)
{
    openVault();
    LocalHttpServer partner([](const HttpRequest& request) {
        if (request.path.endsWith("/create-account")) {
            return HttpResponse::json(200, R"({"userId":"user-7"})");
        }
        return HttpResponse::json(401, R"({"message":"unknown user"})");
    });
    const QString url = partner.url(QStringLiteral("/partner"));
    const QList<ButtonFieldDeclaration> fields{{RequestableField::firstname, QStringLiteral("fn"), true}};
    auto created = std::make_unique<CreateConnectorAccountScreen>(url, QStringLiteral("b1"), fields);
    auto* screen = created.get();
    navigator()->navigateTo(std::move(created));
    ASSERT_EQ(waitForScreen<CreateConnectorAccountScreen>(), screen);
    screen->titleField()->setFocus();
    screen->titleField()->selectAll();
    key(Qt::Key_Backspace);
    typeText(QStringLiteral("My shop"));
    screen->fieldEditors()[0]->setFocus();
    typeText(QStringLiteral("Ann"));
    click(screen->createButton());
    ASSERT_TRUE(waitFor([&] { return account() != nullptr; }));

    QString sentPassword;
    for (const HttpRequest& request : partner.requests()) {
        if (request.path.endsWith("/create-account")) {
            sentPassword =
                QString::fromStdString(Json::parse(request.body.toStdString()).at("password").get<std::string>());
        }
    }
    ASSERT_FALSE(sentPassword.isEmpty());
    EXPECT_EQ(account()->name, QStringLiteral("My shop"));
    EXPECT_EQ(account()->userId, QStringLiteral("user-7"));
    EXPECT_EQ(account()->password, sentPassword);
    EXPECT_EQ(account()->url, url);
    ASSERT_EQ(account()->accountData.size(), 1);
    EXPECT_EQ(account()->accountData.first().json().at("value"), Json("Ann"));
}

TEST_P(ConnectorAccountTest, TheTitleDialogAnswersTheTitleOrNothing)
{
    openVault();
    auto asking = showRequestConnectorAccountTitlePage(QStringLiteral("shop.example"));
    auto* dialog = waitForDialog<ConnectorAccountAccountTitleDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("shop.example"));
    EXPECT_EQ(focused(), dialog->field());
    shot(QStringLiteral("67_connector_title_dialog"));
    // Emptied: checked as typed, and Enter does not close it.
    dialog->field()->selectAll();
    key(Qt::Key_Backspace);
    EXPECT_TRUE(showsText(dialog, texts().field_required()));
    key(Qt::Key_Return);
    EXPECT_FALSE(dialog->isClosed());
    // A click outside does nothing.
    root()->topDialog()->onOutsideClick();
    EXPECT_FALSE(dialog->isClosed());
    typeText(QStringLiteral("My shop"));
    key(Qt::Key_Return);
    EXPECT_EQ(await(std::move(asking)), std::optional<QString>(QStringLiteral("My shop")));

    auto cancelled = showRequestConnectorAccountTitlePage(QStringLiteral("x"));
    dialog = waitForDialog<ConnectorAccountAccountTitleDialog>();
    click(button(dialog, texts().dialog_cancel()));
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);
}

TEST_P(ConnectorAccountTest, APartnerLinkOpensTheCreationScreenOrSaysWhyInASentence)
{
    openVault();
    // A registered partner whose button asks for nothing, which refuses to export an account and
    // refuses the connection of the one the vault holds; each link goes through the vault chooser.
    LocalHttpServer partner([](const HttpRequest& request) {
        if (request.path.endsWith("/button-config")) {
            return HttpResponse::json(200, R"({"fields":[],"generalConfigVersion":"1"})");
        }
        if (request.path.endsWith("/connect")) {
            return HttpResponse::json(401, R"({"message":"unknown user"})");
        }
        return HttpResponse::json(403, R"({"message":"closed"})");
    });
    const QString url = partner.url(QStringLiteral("/partner"));
    server.registerPartner(url);
    const auto link = [&](const QString& token) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(url)));
        query.addQueryItem(QStringLiteral("buttonId"), QStringLiteral("b1"));
        if (!token.isEmpty()) {
            query.addQueryItem(QStringLiteral("connectionToken"), token);
        }
        QUrl out(QStringLiteral("vornalis://protocol"));
        out.setQuery(query);
        return out;
    };
    const auto chooseTheVault = [&] {
        auto* chooser = waitForScreen<ChooseVaultToUnlock>();
        ASSERT_NE(chooser, nullptr);
        click(button(chooser, QStringLiteral("Test")));
    };

    // Without a token and without an account: the creation screen for the partner's button.
    auto creating = VornalisAppLinks::handleAppLink(link(QString()));
    chooseTheVault();
    auto* creation = waitForScreen<CreateConnectorAccountScreen>();
    ASSERT_NE(creation, nullptr);
    await(std::move(creating));
    EXPECT_TRUE(creation->fieldEditors().isEmpty());
    key(Qt::Key_Escape);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);

    // An import the partner refuses: the toast's prefix is followed by a sentence.
    auto importing = VornalisAppLinks::handleAppLink(link(QStringLiteral("tok-1")));
    chooseTheVault();
    auto* title = waitForDialog<ConnectorAccountAccountTitleDialog>();
    ASSERT_NE(title, nullptr);
    key(Qt::Key_Return);
    const QString importError = texts().connector_import_error(texts().an_error_occured());
    EXPECT_TRUE(waitFor([&] { return toasts().contains(importError); })) << toasts().join(u'|').toStdString();
    await(std::move(importing));
    EXPECT_TRUE(connectorAccountListState().value().isEmpty());

    // A connection the partner refuses, for an account the vault holds: the refusal's own sentence.
    await(vault->createConnectorAccount({.name = QStringLiteral("Shop"),
                                         .login = QStringLiteral("user-1"),
                                         .password = QStringLiteral("pw"),
                                         .url = url}));
    auto connecting = VornalisAppLinks::handleAppLink(link(QString()));
    chooseTheVault();
    const QString connectError =
        texts().connector_connect_error(texts().connector_account_connection_refused_exception(QStringLiteral("401")));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(connectError); })) << toasts().join(u'|').toStdString();
    await(std::move(connecting));
}

INSTANTIATE_TEST_SUITE_P(Languages, ConnectorAccountTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
