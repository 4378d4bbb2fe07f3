// The 45-second life of a copied secret on the real clipboard, on a hand-moved clock: the copy
// story, the Linux platform and the Qt clipboard together.
#include "business_logic/platform_and_web_services/clipboard/secure_clipboard.h"
#include "business_logic/services/helpers/deadline_timer.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "gui/startup/qt_sensitive_clipboard.h"
#include "support/coro_test.h"
#include "support/manual_time_source.h"
#include "vornalis_core/linux/vornalis_core_linux.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

// Runs copies through the story and then reads the real clipboard back to see whether the secret
// is still there. The clock, the platform, the sensitive clipboard and the secure preference are
// set through static calls, so every test starts from an emptied clipboard and ends by undoing the
// last three. Time passes only when a test moves it, so an hour's wait costs nothing.
class SecureClipboardExpiryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        VornalisCoreLinux::registerWith();
        QtSensitiveClipboard::installForApplication();
    }
    void TearDown() override
    {
        SensitiveClipboard::install(nullptr);
        VornalisCorePlatform::resetInstance();
        SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(true);
    }
    void copy(const QString& text, bool sensitive)
    {
        // FAIL() returns only from the lambda, so a failed copy is recorded but the test body
        // carries on.
        await(storyCopyToClipboard(
            text, sensitive, [] { FAIL() << "copy failed"; }, [] {}));
    }

    // GoogleTest builds a new fixture for each test, and this initializer runs before SetUp, so
    // the manual clock is in place before anything is registered or copied.
    std::shared_ptr<ManualTimeSource> time = ManualTimeSource::install();
    QClipboard* clipboard = nullptr;
};

TEST_F(SecureClipboardExpiryTest, ACopiedSecretIsGoneAfter45Seconds)
{
    copy(QStringLiteral("pa55word"), true);
    EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    time->advance(44s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("pa55word"));
    // 44 s + 1 s lands exactly on the limit, so the secret must be gone at 45 s, not just after
    // it.
    time->advance(1s);
    EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST_F(SecureClipboardExpiryTest, WhatTheUserCopiedMeanwhileIsKept)
{
    copy(QStringLiteral("pa55word"), true);
    time->advance(10s);
    // The replacement comes at 10 s and the clock then reaches 70 s, well past the secret's limit,
    // so an expiry that cleared without regard to the current content would show here.
    clipboard->setText(QStringLiteral("the user's own text"));
    time->advance(60s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("the user's own text"));

    // An ordinary copy is not marked and never expires.
    copy(QStringLiteral("login@example.org"), false);
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
    time->advance(600s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("login@example.org"));
}

TEST_F(SecureClipboardExpiryTest, WithoutTheSecurePreferenceASecretStays)
{
    // This state outlives the test; TearDown sets it back to true for the next one.
    SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(false);
    copy(QStringLiteral("pa55word"), true);
    time->advance(3600s);
    EXPECT_EQ(clipboard->text(), QStringLiteral("pa55word"));
}

TEST_F(SecureClipboardExpiryTest, ASecretCopiedBeforeTheMachineSleptGoesOnWaking)
{
    copy(QStringLiteral("pa55word"), true);
    time->advance(5s);
    // 5 s awake plus 1 h asleep is past 45 s, so the deadline is already overdue when the check
    // runs.
    time->sleep(1h);
    EXPECT_EQ(clipboard->text(), QStringLiteral("pa55word")); // nothing runs while asleep
    DeadlineTimer::checkAllDeadlines(); // the resume notice
    EXPECT_TRUE(clipboard->text().isEmpty());
}

} // namespace
} // namespace vornalis::test
