// "vornalis://" links reach the running instance: forwarded over the local socket, and opened by
// the desktop through the desktop entry that the run script installs.
#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"
#include "support/coro_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// Each test with a files directory of its own, hence a socket of its own.
class AppLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_previousDataDir = qgetenv("VORNALIS_DATA_DIR");
        qputenv("VORNALIS_DATA_DIR", home.filePath(QStringLiteral("data")).toUtf8());
    }
    void TearDown() override { qputenv("VORNALIS_DATA_DIR", m_previousDataDir); }

    void waitForLinks(qsizetype count, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (received.size() < count && timer.elapsed() < timeoutMs) {
            waitMilliseconds(5);
        }
    }

    QTemporaryDir home;
    QStringList received;

private:
    QByteArray m_previousDataDir;
};

TEST_F(AppLinkTest, ALaterLaunchHandsItsLinksToTheRunningInstance)
{
    EXPECT_FALSE(AppLinkChannel::forwardToRunningInstance({QStringLiteral("vornalis://x")}, 500));

    AppLinkChannel channel;
    ASSERT_TRUE(channel.listen([this](QString link) { received.append(link); }));
    const QStringList links = AppLinkChannel::linksInArguments(
        {QStringLiteral("--verbose"), QStringLiteral("vornalis://browser-setup?authorizationId=a&secretKey=k%2B&name=n"),
         QStringLiteral("VORNALIS://device-protocol?code=1-2-3"), QStringLiteral("https://elsewhere.example"),
         QStringLiteral("otpauth://totp/Shop:ann?secret=JBSWY3DPEHPK3PXP")});
    ASSERT_EQ(links.size(), 3);
    EXPECT_TRUE(AppLinkChannel::forwardToRunningInstance(links));
    waitForLinks(3);
    EXPECT_EQ(received, links);

    // A launch without link only brings the window to the front.
    EXPECT_TRUE(AppLinkChannel::forwardToRunningInstance({}));
    waitForLinks(4);
    EXPECT_EQ(received.value(3, QStringLiteral("none")), QString());

    // A second instance cannot take the socket of the first.
    AppLinkChannel second;
    EXPECT_FALSE(second.listen([](QString) {}));
}

TEST_F(AppLinkTest, XdgOpenOfALinkReachesTheRunningInstanceThroughTheDesktopEntry)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    ASSERT_FALSE(xdgOpen.isEmpty()) << "xdg-open is missing: run scripts/setup.sh";
    const QString executable = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/vornalis");
    ASSERT_TRUE(QFile::exists(executable)) << executable.toStdString();
    const QString scripts = qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/../../scripts");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("xdg-data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("xdg-config")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("no-system-data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                "BROWSER", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(desktop));
    }
    // xdg-open looks for scheme handlers only on a graphical session; the program itself then runs
    // offscreen.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));

    QProcess install;
    install.setProcessEnvironment(environment);
    install.start(QStringLiteral("bash"), {scripts + QStringLiteral("/install-desktop-entry.sh"), executable});
    ASSERT_TRUE(install.waitForFinished(30000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    QFile entry(home.filePath(QStringLiteral("xdg-data/applications/vornalis.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray entryText = entry.readAll();
    EXPECT_TRUE(entryText.contains("MimeType=x-scheme-handler/vornalis;x-scheme-handler/otpauth;"));
    EXPECT_TRUE(entryText.contains(" %u"));

    AppLinkChannel channel;
    ASSERT_TRUE(channel.listen([this](QString link) { received.append(link); }));
    const QString link = QStringLiteral("vornalis://browser-setup?authorizationId=id&secretKey=a%2Bb%2F%3D&name=Browser");
    QProcess opener;
    opener.setProcessEnvironment(environment);
    opener.start(xdgOpen, {link});
    waitForLinks(1, 30000);
    EXPECT_EQ(received, QStringList{link}) << opener.readAllStandardError().toStdString();
    QElapsedTimer timer;
    timer.start();
    while (opener.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        waitMilliseconds(5);
    }
    EXPECT_EQ(opener.exitCode(), 0);
}

} // namespace
} // namespace vornalis::test
