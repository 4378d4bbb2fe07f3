// Writing to support: the support information names the open vault's synchronisation identifier;
// the prefilled e-mail reaches the mail application as one "mailto:" address, which Linux refuses
// beyond 128 KiB; the logs are cut to fit, the body says so, and nothing secret of the vault is in
// it. The desktop is faked with the limit Linux applies.
#include "gui_fixture.h"

#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/stories/support/support_stories.h"
#include "gui/settings/support_info_dialog.h"
#include "gui/vaults/vault_list_screen.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QPushButton>

#include <QUrlQuery>
#include <stdexcept>

namespace vornalis::test {
namespace {

// Opens what a Linux desktop would: an address is one argument of a new process, and an argument
// of 32 pages or more makes the start fail.
class LinuxLikeLauncher final : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override
    {
        ++attempts;
        if (noMailApp || url.toEncoded().size() >= 32 * 4096) {
            return false;
        }
        opened.append(url);
        return true;
    }
    int attempts = 0;
    bool noMailApp = false;
    QList<QUrl> opened;
};

QString bodyOf(const QUrl& mailto)
{
    return QUrlQuery(mailto.query()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
}

SupportMailTexts plainTexts()
{
    SupportMailTexts texts;
    texts.address = QStringLiteral("help@example.org");
    texts.subject = QStringLiteral("About & more");
    texts.logsPlaceholder = QStringLiteral("[logs here]");
    texts.body = [](const QString& context, const QString& logs) { return context + QStringLiteral("\n--\n") + logs; };
    texts.logsCut = [](qsizetype kept, qsizetype total) {
        return QStringLiteral("[cut: %1 of %2]").arg(kept).arg(total);
    };
    return texts;
}

TEST(SupportMailto, KeepsWholeLogsThatFitAndCutsTheOthersToTheLimitSayingSo)
{
    const SupportMailTexts texts = plainTexts();
    const QString context = QStringLiteral("Device type: desktop\nOS: linux");
    // Small logs go whole, every reserved character kept through the encoding.
    const QString small = QStringLiteral("10:00 - a&b=c+d #1 100%\nnext line");
    const QUrl whole = supportMailto(texts, context, small);
    EXPECT_EQ(whole.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(whole.path(), QStringLiteral("help@example.org"));
    EXPECT_EQ(QUrlQuery(whole.query()).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("About & more"));
    EXPECT_EQ(bodyOf(whole), context + QStringLiteral("\n--\n") + small);

    struct Case {
        const char* what;
        QString logs;
    };
    QString ascii;
    for (int i = 0; ascii.size() < 400'000; ++i) {
        ascii += QStringLiteral("12:00:%1 - synchronisation of vault 3 ended\n").arg(i);
    }
    // Accented letters take six bytes once encoded, and a character outside the basic plane twelve.
    QString wide;
    while (wide.size() < 200'000) {
        wide += QStringLiteral("é\U0001F600 ");
    }
    for (const Case& c : {Case{"ascii", ascii}, Case{"multi-byte", wide}}) {
        SCOPED_TRACE(c.what);
        for (const qsizetype limit : {kMaxSupportMailtoLength, qsizetype(5000)}) {
            const QUrl cut = supportMailto(texts, context, c.logs, limit);
            const QByteArray encoded = cut.toEncoded();
            EXPECT_LE(encoded.size(), limit);
            const QString body = bodyOf(cut);
            const QString prefix = context + QStringLiteral("\n--\n[cut: ");
            ASSERT_TRUE(body.startsWith(prefix)) << body.left(200).toStdString();
            const qsizetype kept = body.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toLongLong();
            EXPECT_EQ(body, prefix + QStringLiteral("%1 of %2]\n\n").arg(kept).arg(c.logs.size()) + c.logs.left(kept));
            EXPECT_FALSE(c.logs.at(kept - 1).isHighSurrogate());
            // As much as fits: one more character (two for a pair) would not.
            const qsizetype next = c.logs.at(kept).isHighSurrogate() ? kept + 2 : kept + 1;
            const QString longer = context + QStringLiteral("\n--\n") + texts.logsCut(next, c.logs.size())
                + QStringLiteral("\n\n") + c.logs.left(next);
            EXPECT_GT(QUrl::toPercentEncoding(longer).size(), QUrl::toPercentEncoding(body).size());
            EXPECT_GT(encoded.size() + (QUrl::toPercentEncoding(longer).size() - QUrl::toPercentEncoding(body).size()),
                      limit);
            EXPECT_GT(kept, limit / 20);
        }
    }
}

class SupportMailTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        UrlLauncher::install(launcher);
    }
    void TearDown() override
    {
        UrlLauncher::install(nullptr);
        LocalLogger::closeAll();
        GuiTest::TearDown();
    }
    // Runs the dialog's "New prefilled email" and answers the toasts it left.
    QStringList sendFromDialog()
    {
        auto opening = showSupportInfoDialog();
        auto* dialog = waitForDialog<SupportInfoDialog>();
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) {
            return {};
        }
        EXPECT_TRUE(
            waitFor([&] { return currentVaultSupportInfo().value().contains(QStringLiteral("Vault sync id: ")); }));
        shot(QStringLiteral("55_support_dialog"));
        root()->toasts()->clear();
        const int before = launcher->attempts;
        click(button(dialog, texts().support_new_mail()));
        EXPECT_TRUE(waitFor([&] { return launcher->attempts > before && !root()->isLoaderShown(); }));
        const QStringList shown = toasts();
        click(button(dialog, texts().dialog_close()));
        EXPECT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
        return shown;
    }

    std::shared_ptr<LinuxLikeLauncher> launcher = std::make_shared<LinuxLikeLauncher>();
};

TEST_F(SupportMailTest, TheSupportInformationNamesTheOpenVaultsSyncIdAndTellsTheScreenOfAFailureBeforeReportingIt)
{
    startApp();
    waitForScreen<VaultListScreen>();
    auto vault = createPersonalVault(QStringLiteral("Test"));
    ASSERT_TRUE(vault->content() && vault->content()->metadata.syncID);
    const QString syncId = *vault->content()->metadata.syncID;
    int errors = 0;
    await(storyFetchRequiredSupportInfo([&errors] { ++errors; }));
    EXPECT_TRUE(currentVaultSupportInfo().value().endsWith(QStringLiteral("\nVault sync id: ") + syncId))
        << currentVaultSupportInfo().value().toStdString();
    // Locked, the vault's content is gone: no identifier.
    vault->lock();
    await(storyFetchRequiredSupportInfo([&errors] { ++errors; }));
    EXPECT_TRUE(currentVaultSupportInfo().value().endsWith(QStringLiteral("\nVault sync id: N/A")));
    EXPECT_EQ(currentVaultSupportInfo().value().count(QLatin1Char('\n')), 6);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(reporter->logs.count(QStringLiteral("storyFetchRequiredSupportInfo")), 2);

    // A failure (here, of a listener of the support text): the screen hears of it first.
    currentVaultSupportInfo().setValue(QString());
    const auto failing = currentVaultSupportInfo().addListener([] { throw std::runtime_error("listener failed"); });
    std::optional<std::size_t> reportsWhenTold;
    await(storyFetchRequiredSupportInfo([&] { reportsWhenTold = reporter->reports.size(); }));
    currentVaultSupportInfo().removeListener(failing);
    EXPECT_EQ(reportsWhenTold, std::optional<std::size_t>(0));
    EXPECT_EQ(reporter->contexts(), QStringList{QStringLiteral("storyGetRequiredSupportInfo")});
}

TEST_F(SupportMailTest, LongLogsAreCutToWhatTheDesktopAcceptsAndTheBodySaysSo)
{
    startApp();
    waitForScreen<VaultListScreen>();
    QString line(100, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i) {
        LocalLogger::log(QStringLiteral("event %1 ").arg(i) + line);
    }
    const QString logs = await(LocalLogger::getLogs());
    ASSERT_GT(logs.size(), 300'000);

    EXPECT_TRUE(sendFromDialog().isEmpty());
    ASSERT_EQ(launcher->opened.size(), 1);
    const QUrl mail = launcher->opened.constFirst();
    EXPECT_LE(mail.toEncoded().size(), kMaxSupportMailtoLength);
    EXPECT_EQ(mail.path(), QStringLiteral(VORNALIS_SUPPORT_EMAIL));
    const QString body = bodyOf(mail);
    EXPECT_TRUE(body.startsWith(QStringLiteral("Hello,\n[Your message here]\n\n\nDevice type: ")))
        << body.left(80).toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("[The logs were cut to their first "))) << body.left(600).toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral(" of %1 characters").arg(logs.size())));
    EXPECT_TRUE(body.contains(logs.left(50'000)));
}

TEST_F(SupportMailTest, WithoutAMailApplicationOrWithHugeLogsThePlaceholderStandsForTheLogs)
{
    startApp(QLocale(QLocale::French));
    waitForScreen<VaultListScreen>();
    LocalLogger::log(QStringLiteral("a short day"));

    // No mail application: the e-mail with logs, then with the placeholder, then the user is told.
    launcher->noMailApp = true;
    EXPECT_EQ(sendFromDialog(), QStringList{texts().support_no_mail_app()});
    EXPECT_EQ(launcher->attempts, 2);

    // Logs beyond five million characters are not put in at all.
    launcher->noMailApp = false;
    LocalLogger::log(QString(5'000'001, QLatin1Char('y')));
    EXPECT_TRUE(sendFromDialog().isEmpty());
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_TRUE(bodyOf(launcher->opened.constFirst()).endsWith(QStringLiteral("\n\n[Copiez les logs ici]")));
    EXPECT_TRUE(bodyOf(launcher->opened.constFirst()).startsWith(QStringLiteral("Bonjour,")));
}

TEST_F(SupportMailTest, TheMailHoldsNoSecretOfTheOpenVault)
{
    startApp();
    waitForScreen<VaultListScreen>();
    auto vault = createPersonalVault(QStringLiteral("Test"));
    const QString password = QStringLiteral("Unguessable-Element-Pass-42");
    vault->addEvent(InternetAccountCreationEvent{.elId = QStringLiteral("1_0"),
                                                 .name = QStringLiteral("Bank"),
                                                 .urls = {QStringLiteral("https://bank.example")},
                                                 .login = QStringLiteral("me"),
                                                 .pwd = password,
                                                 .parentID = QStringLiteral("0_0"),
                                                 .date = DateTime::now()});
    vault->lock();
    click(button(navigator()->top(), QStringLiteral("Test")));
    ASSERT_TRUE(waitFor([&] { return vault->isUnlocked() && vault->content() != nullptr; }));
    const PersoVaultMetadata metadata = vault->content()->metadata;
    // The application's reporter writes each story's breadcrumb to the local log; the test's
    // reporter only records them, so they are written here as it would.
    ASSERT_FALSE(reporter->logs.isEmpty());
    for (const QString& text : reporter->logs) {
        LocalLogger::log(QStringLiteral("Log: ") + text);
    }

    EXPECT_TRUE(sendFromDialog().isEmpty());
    ASSERT_EQ(launcher->opened.size(), 1);
    const QString body = bodyOf(launcher->opened.constFirst());
    EXPECT_TRUE(body.contains(QStringLiteral("Vault sync id: ") + metadata.syncID.value_or(QStringLiteral("N/A"))));
    EXPECT_TRUE(body.contains(QStringLiteral("Log: ") + reporter->logs.constFirst())) << "the logs are in the mail";
    for (const QString& secret : {password, metadata.syncAuthCode, metadata.syncKey}) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(body.contains(secret)) << secret.toStdString();
    }
}

} // namespace
} // namespace vornalis::test
