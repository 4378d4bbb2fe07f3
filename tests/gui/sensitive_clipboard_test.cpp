// The clipboard that forgets copied secrets, on the real QClipboard (offscreen platform).
#include "gui/startup/qt_sensitive_clipboard.h"
#include "support/coro_test.h"
#include "vornalis_core/vornalis_platform.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

namespace vornalis::test {
namespace {

// Copies secrets to the real clipboard through the sensitive clipboard and reads it again after a
// real wait, to see whether the text was cleared or kept. The clipboard is shared by the whole
// process, so it is emptied before each test. The last test leaves the local object aside and goes
// through the installed instance and the platform's call.
class SensitiveClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
        clipboard = QGuiApplication::clipboard();
        clipboard->clear();
    }
    QClipboard* clipboard = nullptr;
};

TEST_F(SensitiveClipboardTest, SecretIsMarkedAndClearedAfterItsTime)
{
    QtSensitiveClipboard sensitive;
    sensitive.copySensitiveText(QStringLiteral("s3cret"), 1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("s3cret"));
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // 1300 ms leaves 300 ms beyond the one-second life for a timer that fires late.
    waitMilliseconds(1300);
    EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST_F(SensitiveClipboardTest, SomethingCopiedSinceIsLeftAlone)
{
    QtSensitiveClipboard sensitive;
    sensitive.copySensitiveText(QStringLiteral("s3cret"), 1);
    // Replaces the secret before its second is up, so the expiry must notice that the text is no
    // longer its own.
    clipboard->setText(QStringLiteral("the user's own text"));
    waitMilliseconds(1300);
    EXPECT_EQ(clipboard->text(), QStringLiteral("the user's own text"));
}

TEST_F(SensitiveClipboardTest, ZeroSecondsNeverExpiresAndANewCopyRestartsTheTime)
{
    QtSensitiveClipboard sensitive;
    sensitive.copySensitiveText(QStringLiteral("first"), 1);
    sensitive.copySensitiveText(QStringLiteral("kept"), 0);
    // The copy with 0 must also drop the first copy's pending second, or "kept" would be wiped by
    // it.
    EXPECT_FALSE(sensitive.hasPendingExpiry());
    waitMilliseconds(1300);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

    // The second copy's time replaces the first's.
    sensitive.copySensitiveText(QStringLiteral("a"), 1);
    sensitive.copySensitiveText(QStringLiteral("b"), 5);
    // 1.5 s lies after the first deadline (1 s) and before the second (5 s).
    waitMilliseconds(1500);
    EXPECT_EQ(clipboard->text(), QStringLiteral("b"));
    EXPECT_TRUE(sensitive.hasPendingExpiry());
}

// Installed for the application, it serves the platform's clipboard method.
class PlatformClipboard final : public VornalisCorePlatform {
public:
    QCoro::Task<void> copySensitiveDataToClipboard(QString text, int secondsToLive) override
    {
        SensitiveClipboard::installed()->copySensitiveText(text, secondsToLive);
        co_return;
    }
};

TEST_F(SensitiveClipboardTest, InstalledForTheApplication)
{
    QtSensitiveClipboard::installForApplication();
    ASSERT_NE(SensitiveClipboard::installed(), nullptr);
    VornalisCorePlatform::setInstance(std::make_shared<PlatformClipboard>());
    await(VornalisPlatform::copySensitiveDataToClipboard(QStringLiteral("via platform"), 45));
    EXPECT_EQ(clipboard->text(), QStringLiteral("via platform"));
    // Both installations are process-wide, so they are undone for the tests that follow.
    VornalisCorePlatform::resetInstance();
    SensitiveClipboard::install(nullptr);
}

} // namespace
} // namespace vornalis::test
