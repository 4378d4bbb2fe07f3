// Pairing a browser from the window, in English and in French: a set-up link opens the vault
// chooser, then the code screen, which gives way to the authorised-browser list once the
// extension (a real WebSocket client) types the code; revoking it from the list drops its
// connection. Leaving the code screen asks first and ends the pairing; the alternative set-up
// shows the public key, and material sealed for it brings the chooser back.
#include "gui_fixture.h"
#include "support/manual_time_source.h"

#include "browser/test_extension.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/stories/app_links/vornalis_app_links.h"
#include "business_logic/stories/browser_extension/browser_extension_config_stories.h"
#include "gui/browser/browser_setup_screens.h"
#include "gui/l10n/relative_time.h"
#include "gui/settings/settings_screens.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/vaults/choose_vault_to_unlock.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>

namespace vornalis::test {
namespace {

// Plays both sides of a pairing: the user, through clicks and keys on the real window, and the
// extension, through a client connected to the application's own socket server. The parameterised
// tests begin with startIn, which leaves a locked vault and a listening server, then bring in the
// extension's id and key by link or by sealed message. They check the screens together with the
// server's pending set-up and authorised clients. The two last tests leave pairing aside and check
// how the age of an entry is worded, one on the list with a manual clock, the other from a table.
class BrowserSetupScreensTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The test parameter is the language code. Call this before extension(), which reads the port
    // that is awaited here.
    void startIn()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        vault = createPersonalVault(QStringLiteral("Test"));
        // The tests need a locked vault to begin with: one checks that pairing opens it, another
        // that closing the chooser does not.
        vault->lock();
        // The port stays empty until the server listens, and extension() dereferences it without a
        // check.
        ASSERT_TRUE(waitFor([&] { return server().value().usedPort.has_value(); }));
    }
    VornalisSocketServer& server() const { return ServiceLocator::instance().requireSocketServer(); }
    std::unique_ptr<TestExtension> extension(const QString& id)
    {
        auto made = std::make_unique<TestExtension>(id, *server().value().usedPort);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(made->connected);
        return made;
    }
    static QUrl setupLink(const TestExtension& extension, const QString& name)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("authorizationId"), extension.authorizationId);
        // Base64 can contain '+', '/' and '=', which have a meaning of their own in a query.
        // Encoding them first, '+' to %2B for example, keeps the key intact when the link is read
        // back.
        query.addQueryItem(QStringLiteral("secretKey"),
                           QString::fromLatin1(QUrl::toPercentEncoding(extension.keyBase64())));
        query.addQueryItem(QStringLiteral("name"), name);
        QUrl link(QStringLiteral("vornalis://browser-setup"));
        link.setQuery(query);
        return link;
    }
    // Chooses the vault "Test" in the open chooser; the code screen follows.
    BrowserSetupScreen* chooseTestVault()
    {
        auto* chooser = waitForScreen<ChooseVaultToUnlock>();
        // Null goes back to the caller, whose ASSERT_NE then stops the test.
        if (!chooser) {
            return nullptr;
        }
        // The vault has no master password, so choosing it leads straight to the code screen with
        // no password dialog between.
        click(button(chooser, QStringLiteral("Test")));
        return waitForScreen<BrowserSetupScreen>();
    }
    // Waits for the dialog, so it can be called right after the key or click that opens it. Gives
    // null when no dialog appears.
    QAbstractButton* dialogButton(const QString& text)
    {
        InWindowDialog* dialog = waitForDialog<InWindowDialog>();
        return dialog ? button(dialog, text) : nullptr;
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_P(BrowserSetupScreensTest, ALinkPairsTheBrowserThroughTheChooserAndTheCodeThenTheListRevokesIt)
{
    startIn();
    auto browser = extension(QStringLiteral("ext-1"));
    // Kept and not awaited: the handling goes on through the chooser and the code screen, and
    // needs the steps below to get there.
    auto handling = VornalisAppLinks::handleAppLink(setupLink(*browser, QStringLiteral("Firefox")));

    auto* chooser = waitForScreen<ChooseVaultToUnlock>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(showsText(chooser, texts().choose_vault_for_browser()));
    // The vault already has the focus, so Return alone chooses it.
    EXPECT_EQ(focused(), button(chooser, QStringLiteral("Test")));
    shot(QStringLiteral("40_browser_choose_vault"));
    key(Qt::Key_Return);

    // The vault opens under the code screen.
    auto* setup = waitForScreen<BrowserSetupScreen>();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(vault->isUnlocked());
    // The code screen is on top; find looks through the whole stack and sees the vault screen
    // beneath it.
    EXPECT_NE(navigator()->find<VaultScreen>(), nullptr);
    const QString code = setup->codeLabel()->text();
    // The code is text, not a number, so that a leading zero counts as one of the six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(code).hasMatch()) << code.toStdString();
    // The label can be neither selected nor copied, in keeping with the no-copy notice checked
    // below.
    EXPECT_EQ(setup->codeLabel()->textInteractionFlags(), Qt::NoTextInteraction);
    for (const QString& text : {texts().browser_setup_title(), texts().browser_setup_instruction(),
                                texts().browser_setup_no_copy(), texts().browser_setup_waiting()}) {
        EXPECT_TRUE(showsText(setup, text)) << text.toStdString();
    }
    root()->toasts()->clear(); // the vault's own synchronisation may have said something
    shot(QStringLiteral("41_browser_setup_code"));

    // The extension types the code: the list replaces the code screen, with a toast.
    EXPECT_EQ(json::dumpString(browser->verifyCode(code)), R"({"isVerified":true})");
    auto* list = waitForScreen<BrowserExtensionListScreen>();
    ASSERT_NE(list, nullptr);
    // The code screen is gone from the stack, not merely covered, so going back from the list
    // cannot show a used code.
    EXPECT_EQ(navigator()->find<BrowserSetupScreen>(), nullptr);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().browser_authorized()); }));
    EXPECT_TRUE(showsText(list, QStringLiteral("Firefox")));
    EXPECT_TRUE(showsText(list, texts().browser_added(texts().ago_moment(), QStringLiteral("Test"))));
    EXPECT_TRUE(showsText(list, texts().browser_port_line(QString::number(*server().value().usedPort))));
    shot(QStringLiteral("42_authorized_browsers"));

    // Revoking drops the browser's connection once it has sent a request.
    EXPECT_TRUE(browser->request(Json{{"request", "getVaultListContent"}}).contains("persoVaults"));

    // Keyboard: the download button first, then the revoke button.
    EXPECT_EQ(focused(), button(list, texts().browsers_download_page()));
    QAbstractButton* revoke = button(list, texts().browser_revoke_tooltip());
    tabTo(revoke);
    key(Qt::Key_Space);
    ASSERT_NE(waitForDialog<InWindowDialog>(), nullptr);
    EXPECT_TRUE(showsText(root()->topDialog(), texts().browser_revoke_message()));
    shot(QStringLiteral("43_browser_revoke_confirmation"));
    click(dialogButton(texts().dialog_delete()));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().browser_revoked()); }));
    // The same list pointer is still used: the screen stays open and updates in place.
    EXPECT_TRUE(waitFor([&] { return showsText(list, texts().browsers_none()); }));
    EXPECT_TRUE(server().value().authorizedSocketClients.isEmpty());
    // Checked from the extension's side: removing the entry on the server is not enough, the
    // socket must close as well.
    EXPECT_TRUE(browser->client.waitClosed());
}

TEST_P(BrowserSetupScreensTest, LeavingTheCodeScreenAsksFirstAndEndsThePairing)
{
    startIn();
    auto browser = extension(QStringLiteral("ext-2"));
    auto handling = VornalisAppLinks::handleAppLink(setupLink(*browser, QStringLiteral("Chromium")));
    auto* setup = chooseTestVault();
    ASSERT_NE(setup, nullptr);
    // Copied now, because the label goes away with its screen and the code is tried again after
    // leaving.
    const QString code = setup->codeLabel()->text();

    // Back asks; staying keeps the screen and the pairing.
    key(Qt::Key_Escape);
    // The dialog shows its button texts in capitals, so the lookup has to use them too.
    ASSERT_NE(dialogButton(texts().browser_setup_stay().toUpper()), nullptr);
    EXPECT_EQ(focused(), dialogButton(texts().browser_setup_stay().toUpper())) << "Return stays";
    EXPECT_TRUE(showsText(root()->topDialog(), texts().browser_setup_leave_message()));
    shot(QStringLiteral("44_browser_setup_leave"));
    click(dialogButton(texts().browser_setup_stay().toUpper()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    // Compared by pointer: it is the same screen with the same code, not a new one.
    EXPECT_EQ(navigator()->top(), setup);
    EXPECT_TRUE(server().isSetupPending());

    // Leaving ends it: the code shown no longer pairs.
    key(Qt::Key_Escape);
    click(dialogButton(texts().browser_setup_leave().toUpper()));
    EXPECT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_FALSE(server().isSetupPending());
    // Any answer but success will do here; the test does not fix how a stale code is refused.
    EXPECT_NE(json::dumpString(browser->verifyCode(code)), R"({"isVerified":true})");
    EXPECT_TRUE(server().value().authorizedSocketClients.isEmpty());
}

TEST_P(BrowserSetupScreensTest, ClosingTheChooserShowsNothingAndLeavesNoPairing)
{
    startIn();
    auto browser = extension(QStringLiteral("ext-3"));
    auto handling = VornalisAppLinks::handleAppLink(setupLink(*browser, QStringLiteral("Chromium")));
    auto* chooser = waitForScreen<ChooseVaultToUnlock>();
    ASSERT_NE(chooser, nullptr);
    click(button(chooser, texts().close()));
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
    // An absence cannot be waited for, so this gives queued work time to open a screen wrongly
    // before the depth is checked. A depth of 1 means the vault list alone.
    QTest::qWait(50);
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_FALSE(server().isSetupPending());
    EXPECT_FALSE(vault->isUnlocked());
}

TEST_P(BrowserSetupScreensTest, TheAlternativeMethodShowsTheKeyAndSealedMaterialLeadsToTheCode)
{
    startIn();
    // The list is reached from the global settings.
    click(button(navigator()->top(), texts().access_global_settings()));
    auto* settings = waitForScreen<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    click(button(settings, texts().filling_in_browsers()));
    auto* list = waitForScreen<BrowserExtensionListScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(showsText(list, texts().browsers_none()));

    click(button(list, texts().browser_add_alternative()));
    auto* dialog = waitForDialog<AlternativeSetupMethodDialog>();
    ASSERT_NE(dialog, nullptr);
    // Read while the dialog is open: cancelling it below empties this value.
    const auto keyPair = BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value();
    ASSERT_TRUE(keyPair.has_value());
    // Only the end is compared, which leaves room for a caption before the key.
    EXPECT_TRUE(dialog->keyButton()->text().endsWith(keyPair->publicKey));
    EXPECT_TRUE(showsText(dialog, texts().alt_setup_warning()));
    root()->toasts()->clear();
    shot(QStringLiteral("45_browser_alternative_key"));

    // Cancel closes the dialog and forgets the key pair.
    click(button(dialog, texts().cancel().toUpper()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_FALSE(BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value().has_value());

    // Again, and this time the extension sends its material sealed for the key shown.
    click(button(list, texts().browser_add_alternative()));
    ASSERT_NE(waitForDialog<AlternativeSetupMethodDialog>(), nullptr);
    // Read again, since cancelling dropped the first pair; the material must be sealed for the key
    // now on offer.
    const QString publicKey = BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value()->publicKey;
    key(Qt::Key_Escape); // closing otherwise keeps the key pair
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    ASSERT_TRUE(BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value().has_value());
    auto browser = extension(QStringLiteral("ext-4"));
    // The same three facts as in the set-up link, but here the name goes under "browserName".
    Json material = Json::object();
    material["authorizationId"] = "ext-4";
    material["secretKey"] = json::write(browser->keyBase64());
    material["browserName"] = "Alternative";
    Json frame = Json::object();
    frame["request"] = "startAppSetup";
    frame["requestId"] = 1;
    // Only the material is sealed. The request name and id travel in clear text around it, and the
    // answer repeats the id.
    frame["encryptedSetupMaterial"] =
        json::write(VornalisCryptographyV2::encryptWithPublicKey(json::dumpString(material), publicKey));
    browser->client.send(json::dumpString(frame));
    // This answer comes before any vault is chosen: it acknowledges the material, while the
    // pairing still needs the code.
    EXPECT_EQ(json::dumpString(browser->nextAnswer()), R"({"requestId":1,"encryptedResponse":"true"})");
    auto* setup = chooseTestVault();
    ASSERT_NE(setup, nullptr);
    // The key pair serves for one set-up and is already forgotten when the code appears.
    EXPECT_FALSE(BrowserExtensionAlternativeSetupStories::altSetupKeyPair().value().has_value());
    EXPECT_EQ(json::dumpString(browser->verifyCode(setup->codeLabel()->text())), R"({"isVerified":true})");
    EXPECT_NE(waitForScreen<BrowserExtensionListScreen>(), nullptr);
    EXPECT_EQ(server().value().authorizedSocketClients.size(), 1);
}

// Each TEST_P above runs once per value, with the code handed to QLocale by startIn.
INSTANTIATE_TEST_SUITE_P(Languages, BrowserSetupScreensTest, ::testing::Values("en", "fr"));

TEST_F(GuiTest, TheBrowserListWithoutPortHasNoPortLineAndSaysEveryMinuteHowLongAgoEachBrowserWasAdded)
{
    startApp();
    waitForScreen<VaultListScreen>();
    auto clock = ManualTimeSource::install();
    // The creation date below is counted from the manual clock, so the ages are exact and do not
    // depend on how fast the test runs.
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count();
    // A server that never listened, with one browser added twenty seconds ago.
    auto idle = std::make_shared<VornalisSocketServer>();
    AuthorizedSocketClient browser;
    browser.authorizationId = QStringLiteral("ext-idle");
    browser.name = QStringLiteral("Idle browser");
    browser.creationDate = DateTime::fromMillisecondsSinceEpoch(nowMs - 20 * 1000, true);
    browser.authorizerVaultIndex = 42; // no longer listed: an empty vault name
    // An empty port stands for a server that is not listening.
    idle->setValue(VornalisSocketServerState{{browser}, std::nullopt});
    // Registered before the list screen is created, so that the screen shows this server and not
    // the application's.
    ServiceLocator::instance().registerSocketServer(idle);
    navigator()->navigateTo(std::make_unique<BrowserExtensionListScreen>());
    auto* list = waitForScreen<BrowserExtensionListScreen>();
    ASSERT_NE(list, nullptr);

    // Formats the line with '#' in place of the number and keeps what comes before it, which gives
    // the line's beginning in the current language without spelling it out here.
    const QString portLineStart = texts().browser_port_line(QStringLiteral("#")).section(QLatin1Char('#'), 0, 0);
    for (auto* label : list->findChildren<QLabel*>()) {
        // A hidden label may still hold the text; only one that would be visible within the list
        // fails.
        EXPECT_FALSE(label->isVisibleTo(list) && label->text().startsWith(portLineStart))
            << label->text().toStdString();
    }
    EXPECT_TRUE(showsText(list, texts().browser_added(texts().ago_moment(), QString())));
    QAbstractButton* revoke = button(list, texts().browser_revoke_tooltip());
    // The focus is put on a row's button so that the last check can tell whether the rows were
    // rebuilt.
    revoke->setFocus();
    // 20 s and 60 s make 80 s, which reads as about a minute.
    clock->advance(std::chrono::minutes(1));
    EXPECT_TRUE(showsText(list, texts().browser_added(texts().ago_minute(), QString())));
    // 80 s and 600 s make 680 s, or 11 minutes 20 seconds, shown as 11.
    clock->advance(std::chrono::minutes(10));
    EXPECT_TRUE(showsText(list, texts().browser_added(texts().ago_minutes(QStringLiteral("11")), QString())));
    EXPECT_EQ(focused(), revoke); // the rows stay: the focus is not lost each minute
}

TEST(RelativeTime, SaysHowLongAgoInEitherLanguage)
{
    constexpr std::int64_t minute = 60 * 1000;
    constexpr std::int64_t day = 24 * 60 * minute;
    // Ages in milliseconds, with at least one for each wording. Counts go to the nearest unit: 200
    // days are about 6.7 months of 30 days and read as 7, and 1000 days are about 2.7 years and
    // read as 3.
    const struct {
        std::int64_t ago;
        const char* english;
        const char* french;
    } cases[] = {
        {-5 * minute, "a moment ago", "il y a un moment"}, // a date in the future reads as now
        {30 * 1000, "a moment ago", "il y a un moment"},
        {60 * 1000, "about a minute ago", "il y a environ une minute"},
        {10 * minute, "10 minutes ago", "il y a 10 minutes"},
        {60 * minute, "about an hour ago", "il y a environ une heure"},
        {5 * 60 * minute, "5 hours ago", "il y a 5 heures"},
        {30 * 60 * minute, "a day ago", "il y a un jour"},
        {12 * day, "12 days ago", "il y a 12 jours"},
        {45 * day, "about a month ago", "il y a environ un mois"},
        {200 * day, "7 months ago", "il y a 7 mois"},
        {400 * day, "about a year ago", "il y a environ un an"},
        {1000 * day, "3 years ago", "il y a 3 ans"},
    };
    // The present is passed in as an argument, so a fixed value makes the table independent of the
    // clock.
    const std::int64_t now = 1'700'000'000'000;
    for (const auto& c : cases) {
        setAppLocale(QLocale(QLocale::English));
        // Subtracting the negative age of the first row gives a time five minutes after now.
        EXPECT_EQ(relativeTimeText(now - c.ago, now), QString::fromUtf8(c.english));
        setAppLocale(QLocale(QLocale::French));
        EXPECT_EQ(relativeTimeText(now - c.ago, now), QString::fromUtf8(c.french));
    }
    // Puts the process-wide locale back to English for the tests that follow.
    setAppLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace vornalis::test
