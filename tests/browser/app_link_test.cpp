// "vornalis://" links reach the running instance: handed over on the local socket by real launches,
// answered, heard from this user only, at an address that always fits; and opened by the desktop
// through the desktop entry that the run script installs.
#include "business_logic/platform_and_web_services/desktop/app_link_channel.h"
#include "support/coro_test.h"
#include "support/other_user.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// Each test with a files directory of its own, hence an address of its own.
class AppLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_previousDataDir = qgetenv("VORNALIS_DATA_DIR");
        folder = home.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(folder));
        qputenv("VORNALIS_DATA_DIR", folder.toUtf8());
    }
    void TearDown() override { qputenv("VORNALIS_DATA_DIR", m_previousDataDir); }

    void waitForHandOvers(qsizetype count, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (received.size() < count && timer.elapsed() < timeoutMs) {
            waitMilliseconds(5);
        }
    }
    // Keeps what each hand-over brings.
    bool listen(AppLinkChannel& channel)
    {
        return channel.listen([this](QStringList links) { received.append(links); });
    }

    static QString peerProgram()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/vornalis_test_link_peer");
    }
    // The link peer program with `arguments`, run as `otherUser` when given (`otherPeer` is its copy
    // of the program); what it printed once it ended, `input` given on its standard input.
    QString peer(const QStringList& arguments, const QByteArray& input = QByteArray(),
                 const OtherUser* otherUser = nullptr, const QString& otherPeer = QString())
    {
        QProcess process;
        if (otherUser != nullptr) {
            otherUser->start(process, otherPeer, arguments);
        } else {
            process.start(peerProgram(), arguments);
        }
        process.write(input);
        process.closeWriteChannel();
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            waitMilliseconds(5);
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir home;
    QString folder;
    QList<QStringList> received;

private:
    QByteArray m_previousDataDir;
};

TEST_F(AppLinkTest, ALaterLaunchHandsItsLinksToTheRunningInstanceWhichAnswers)
{
    const QString address = AppLinkChannel::addressFor(folder).value_or(QString());
    EXPECT_EQ(peer({QStringLiteral("hand-over"), address, QStringLiteral("vornalis://x")}),
              QStringLiteral("unreachable"));

    AppLinkChannel channel;
    ASSERT_TRUE(listen(channel));
    EXPECT_EQ(channel.address(), address);
    const QStringList links = AppLinkChannel::linksInArguments(
        {QStringLiteral("--verbose"),
         QStringLiteral("vornalis://browser-setup?authorizationId=a&secretKey=k%2B&name=n"),
         QStringLiteral("VORNALIS://device-protocol?code=1-2-3"), QStringLiteral("https://elsewhere.example"),
         QStringLiteral("vornalis://cut\nin-two"), QStringLiteral("otpauth://totp/Shop:ann?secret=JBSWY3DPEHPK3PXP")});
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(peer(QStringList{QStringLiteral("hand-over"), address} + links), QStringLiteral("taken"));
    waitForHandOvers(1);
    EXPECT_EQ(received, QList<QStringList>{links});

    // A launch without link only brings the window to the front.
    EXPECT_EQ(peer({QStringLiteral("hand-over"), address}), QStringLiteral("taken"));
    waitForHandOvers(2);
    EXPECT_EQ(received.value(1, {QStringLiteral("none")}), QStringList());

    // What a launch sends, as bytes: each link on a line, the empty line that ends the hand-over;
    // lines that are not links are dropped. A launch of an earlier version sent no empty line and
    // left without an answer: its links are still taken.
    received.clear();
    EXPECT_EQ(peer({QStringLiteral("send"), address}, "vornalis://a\nnot a link\n\n"), QStringLiteral("ok"));
    EXPECT_EQ(peer({QStringLiteral("send"), address}, "vornalis://b\notpauth://c\n"), QString());
    waitForHandOvers(2);
    EXPECT_EQ(received,
              (QList<QStringList>{{QStringLiteral("vornalis://a")},
                                  {QStringLiteral("vornalis://b"), QStringLiteral("otpauth://c")}}));
    // Past what links take, a sender is cut off and gives nothing.
    EXPECT_EQ(peer({QStringLiteral("send"), address}, "vornalis://" + QByteArray(70 * 1024, 'x') + "\n\n"), QString());
    waitMilliseconds(300);
    EXPECT_EQ(received.size(), 2);
}

TEST_F(AppLinkTest, TheAddressFitsWhateverTheRuntimeAndTemporaryFoldersAndEveryLaunchFindsIt)
{
    // Runtime and temporary folders whose paths alone pass what a socket address holds.
    QTemporaryDir base;
    const QString runtime = base.filePath(QStringLiteral("run-") + QString(120, QLatin1Char('r')))
                                .left(qMax<qsizetype>(120, base.path().size() + 6));
    const QString temporary = base.filePath(QStringLiteral("tmp-") + QString(120, QLatin1Char('t')))
                                  .left(qMax<qsizetype>(120, base.path().size() + 6));
    ASSERT_GE(runtime.size(), 120);
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(temporary));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("TMPDIR", temporary.toUtf8());
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
        qputenv("TMPDIR", previousTemporary);
    });

    AppLinkChannel channel;
    ASSERT_TRUE(listen(channel));
    EXPECT_TRUE(channel.address().startsWith(QLatin1Char('@'))) << channel.address().toStdString();
    EXPECT_LT(channel.address().toUtf8().size(), 107);
    // The same address from another path to the folder.
    const QString link = home.filePath(QStringLiteral("data-link"));
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_EQ(AppLinkChannel::addressFor(link), channel.address());
    EXPECT_NE(AppLinkChannel::addressFor(home.path()), channel.address());
    EXPECT_EQ(peer({QStringLiteral("hand-over"), channel.address(), QStringLiteral("vornalis://long")}),
              QStringLiteral("taken"));
    waitForHandOvers(1);
    EXPECT_EQ(received, QList<QStringList>{{QStringLiteral("vornalis://long")}});
}

TEST_F(AppLinkTest, OnlyProcessesOfThisUserAreHeardOrTold)
{
    const OtherUser other;
    if (!other.unavailable().isEmpty()) {
        GTEST_SKIP() << other.unavailable().toStdString();
    }
    const QString otherPeer = other.program(peerProgram());
    ASSERT_EQ(peer({}, {}, &other, otherPeer), QStringLiteral("ready"));
    const QString address = AppLinkChannel::addressFor(folder).value_or(QString());

    // Another user's process holds the address first: a launch tells it nothing, and the owner
    // listens in its runtime folder instead.
    QProcess squatter;
    other.start(squatter, otherPeer, {QStringLiteral("squat"), address});
    ASSERT_TRUE(squatter.waitForReadyRead(10000));
    ASSERT_EQ(squatter.readLine().trimmed(), QByteArray("listening"));
    EXPECT_EQ(peer({QStringLiteral("hand-over"), address, QStringLiteral("vornalis://secret?code=1")}),
              QStringLiteral("unreachable"));
    AppLinkChannel channel;
    ASSERT_TRUE(listen(channel));
    EXPECT_TRUE(QDir::isAbsolutePath(channel.address())) << channel.address().toStdString();
    EXPECT_EQ(
        QFileInfo(channel.address()).permissions()
            & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
    EXPECT_EQ(peer({QStringLiteral("hand-over"), channel.address(), QStringLiteral("vornalis://x")}),
              QStringLiteral("taken"));
    waitForHandOvers(1);
    EXPECT_EQ(received, QList<QStringList>{{QStringLiteral("vornalis://x")}});
    squatter.closeWriteChannel();
    squatter.waitForFinished(10000);
    EXPECT_FALSE(squatter.readAllStandardOutput().contains("heard")) << "the launch sent nothing to the other user";

    // Another user's launch is not heard.
    AppLinkChannel onAddress;
    ASSERT_TRUE(listen(onAddress));
    ASSERT_EQ(onAddress.address(), address);
    EXPECT_EQ(peer({QStringLiteral("hand-over"), address, QStringLiteral("vornalis://y")}, {}, &other, otherPeer),
              QStringLiteral("unreachable"));
    waitMilliseconds(300);
    EXPECT_EQ(received.size(), 1);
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
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                "GNOME_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"}) {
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
    ASSERT_TRUE(listen(channel));
    const QString link =
        QStringLiteral("vornalis://browser-setup?authorizationId=id&secretKey=a%2Bb%2F%3D&name=Browser");
    QProcess opener;
    opener.setProcessEnvironment(environment);
    opener.start(xdgOpen, {link});
    waitForHandOvers(1, 30000);
    EXPECT_EQ(received, QList<QStringList>{{link}}) << opener.readAllStandardError().toStdString();
    QElapsedTimer timer;
    timer.start();
    while (opener.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        waitMilliseconds(5);
    }
    EXPECT_EQ(opener.exitCode(), 0);
}

} // namespace
} // namespace vornalis::test
