// An account's address whose site asks for HTTP Basic authentication opens as it is (never with
// the password in it), and the window offers the password for the site's own login window: a
// toast whose action copies it as a secret. A site that asks nothing gets no offer. The action
// takes clicks where it stands and nowhere else, answers the keyboard, and goes once the vault is
// locked. In English and French.
#include "clipboard_gui_fixture.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/kit/tile_card.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_platform.h"
#include "unfold_in_list.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QPushButton>

namespace vornalis::test {
namespace {

const QString kBasicSite = QStringLiteral("https://intranet.example/portal");
const QString kPlainSite = QStringLiteral("https://plain.example/");
const QString kBasicSitePassword = QStringLiteral("Basic-Secret-1");

// The Linux platform, whose transport reaches two sites: one that answers a request without
// credentials with 401 and a Basic challenge, one that answers 200.
class TwoSites final : public VornalisCoreLinux {
public:
    using VornalisCoreLinux::VornalisCoreLinux;
    QCoro::Task<std::optional<QVariantMap>> sendNativeRequest(ProxiedNativeRequest request) override
    {
        if (request.host == QLatin1String("intranet.example")) {
            co_return nativeReply(401, QString(),
                                  {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Basic realm=\"intranet\"")}});
        }
        if (request.host == QLatin1String("plain.example")) {
            co_return nativeReply(200, QString());
        }
        co_return co_await VornalisCoreLinux::sendNativeRequest(std::move(request));
    }
};

class OpenedAddresses final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

struct OfferTexts {
    const char* locale;
    QString offer;
    QString action;
    QString copied;
};

class BasicAuthCopyTest : public ClipboardGuiTest {
protected:
    std::shared_ptr<VornalisCorePlatform> makePlatform(const QString& dir, const QString& keychainService) override
    {
        return linuxPlatformOn<TwoSites>(dir, keychainService);
    }
    void TearDown() override
    {
        UrlLauncher::install(nullptr);
        ClipboardGuiTest::TearDown();
    }

    // The account's link card for `address`: its open button.
    QAbstractButton* openButtonOf(InternetAccountTileContent* cards, const QString& address)
    {
        for (TileCard* card : cards->findChildren<TileCard*>()) {
            if (card->valueLabel()->text() == address) {
                return button(card, texts().open_url_in_browser());
            }
        }
        ADD_FAILURE() << "no card for " << address.toStdString();
        return nullptr;
    }
    QPushButton* toastAction() const
    {
        for (auto* candidate : root()->toasts()->findChildren<QPushButton*>()) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }
};

TEST_P(BasicAuthCopyTest, ASiteAskingForItsOwnLoginWindowGetsThePasswordOfferedForCopy)
{
    static const QMap<QString, OfferTexts> languages{
        {QStringLiteral("en_GB"),
         {"en_GB",
          QStringLiteral("This site asks for your login and password in a window of its own: copy the password to "
                         "paste it there."),
          QStringLiteral("Copy the password"), QStringLiteral("Password copied to clipboard")}},
        {QStringLiteral("fr_FR"),
         {"fr_FR",
          QStringLiteral("Ce site demande votre identifiant et votre mot de passe dans une fenêtre à part\u00a0: "
                         "copiez le mot de passe pour l'y coller."),
          QStringLiteral("Copier le mot de passe"), QStringLiteral("Mot de passe copié dans le presse-papier")}},
    };
    const OfferTexts& lang = languages[QString::fromLatin1(GetParam())];
    startInParamLanguage();
    waitForScreen<VaultListScreen>();
    createVaultThroughStory();
    await(storyAddInternetAccount(
        {.name = QStringLiteral("Intranet"),
         .login = QStringLiteral("me"),
         .password = kBasicSitePassword,
         .urls = {kBasicSite, kPlainSite},
         .parentID = kRootFolderId},
        [] { ADD_FAILURE(); }, [] {}));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* screen = waitForScreen<VaultScreen>();
    ASSERT_NE(screen, nullptr);
    auto launcher = std::make_shared<OpenedAddresses>();
    UrlLauncher::install(launcher);
    auto* cards = unfoldInList<InternetAccountTileContent>(screen, internetAccountListState().value().first()->id);
    ASSERT_NE(cards, nullptr);

    // A site that asks for nothing: it opens, and nothing is offered.
    root()->toasts()->clear();
    click(openButtonOf(cards, kPlainSite));
    ASSERT_TRUE(waitFor([&] { return launcher->opened.size() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(toastAction(), nullptr);
    EXPECT_FALSE(toasts().contains(lang.offer));

    // The Basic site: its plain address opens, and the password is offered.
    click(openButtonOf(cards, kBasicSite));
    ASSERT_TRUE(waitFor([&] { return toasts().contains(lang.offer); }))
        << toasts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(launcher->opened.size(), 2);
    EXPECT_EQ(launcher->opened.last(), QUrl(kBasicSite));
    EXPECT_TRUE(launcher->opened.last().userInfo().isEmpty()) << "no password in the address";
    QPushButton* action = toastAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->accessibleName(), lang.action);
    EXPECT_NE(focused(), action) << "the offer never takes the focus by itself";
    EXPECT_TRUE(action->focusPolicy() & Qt::TabFocus);
    shot(QStringLiteral("28_basic_auth_offer"));

    // Clicks reach the action where it stands; elsewhere they go to the window under the toasts.
    const QPoint onAction = action->mapTo(window.get(), action->rect().center());
    EXPECT_EQ(window->childAt(onAction), action);
    QWidget* underTheTop = window->childAt(QPoint(window->width() / 2, 60));
    ASSERT_NE(underTheTop, nullptr);
    EXPECT_FALSE(root()->toasts()->isAncestorOf(underTheTop) || underTheTop == root()->toasts());

    QGuiApplication::clipboard()->clear();
    click(action);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == kBasicSitePassword; }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(lang.copied); }));
    EXPECT_EQ(toastAction(), nullptr) << "the offer is gone once taken";

    // Again, from the keyboard: Return on the focused action copies too.
    click(openButtonOf(cards, kBasicSite));
    ASSERT_TRUE(waitFor([&] { return toastAction() != nullptr; }));
    QGuiApplication::clipboard()->clear();
    toastAction()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == kBasicSitePassword; }));

    // Offered, then the vault locked: the offer goes with the vault screen, and the password of
    // a locked vault is copied nowhere.
    click(openButtonOf(cards, kBasicSite));
    ASSERT_TRUE(waitFor([&] { return toastAction() != nullptr; }));
    QGuiApplication::clipboard()->clear();
    screen->setFocus();
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    EXPECT_TRUE(waitFor([&] { return toastAction() == nullptr; })) << "the offer outlived its vault screen";
    if (QPushButton* offer = toastAction()) {
        click(offer);
    }
    QTest::qWait(100);
    EXPECT_NE(clipboardText(), kBasicSitePassword);
    EXPECT_FALSE(toasts().contains(lang.offer));
}

INSTANTIATE_TEST_SUITE_P(Languages, BasicAuthCopyTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
