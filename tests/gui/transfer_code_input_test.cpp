// The one-time transfer code field: which texts it refuses and why, in English and French, and a
// code typed key by key with the dashes the mask writes, Enter handing it to the host. Its scan
// button, as those of the one-time-password key screen and of an organisation's set-up address, is
// drawn as the (disabled) button it is.
#include "gui/credentials/new_totp_scan_screen.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/l10n/l10n.h"
#include "gui/organisation/pro_setup_screens.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <utility>

namespace vornalis::test {
namespace {

TEST(TransferCodeInputTest, OnlyThreeGroupsOfEightPass)
{
    struct Case {
        const char* code;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {"abcd1234-EFGH5678-ijkl9012", "", ""},
        {"", "This field is required", "Ce champ est requis"},
        {"abcd1234-EFGH5678-ijkl901", "Wrong format", "Format incorrect"},
        {"abcd1234-EFGH5678", "Wrong format", "Format incorrect"},
        {"abcd1234-EFGH5678-ijkl9012-", "Wrong format", "Format incorrect"},
        {"abcd1234EFGH5678ijkl9012", "Wrong format", "Format incorrect"},
        {"abcd12345-EFGH567-ijkl9012", "Wrong format", "Format incorrect"},
    };
    for (const Case& c : cases) {
        setAppLocale(QLocale(QLocale::English));
        EXPECT_EQ(transferCodeError(QString::fromLatin1(c.code)), QString::fromUtf8(c.english)) << c.code;
        setAppLocale(QLocale(QLocale::French));
        EXPECT_EQ(transferCodeError(QString::fromLatin1(c.code)), QString::fromUtf8(c.french)) << c.code;
    }
    setAppLocale(QLocale(QLocale::English));
}

// Greyed, a scan button still looks like the button it is: a filled box with the scanner over its
// name, not a word on the page.
void expectDrawnAsAButton(QToolButton* scan, const QString& name)
{
    ASSERT_NE(scan, nullptr);
    EXPECT_FALSE(scan->isEnabled());
    const QImage drawn = scan->grab().toImage();
    const QColor fill = drawn.pixelColor(drawn.width() / 2, 4);
    EXPECT_NE(fill.rgb(), scan->parentWidget()->palette().color(QPalette::Window).rgb());
    EXPECT_EQ(fill.rgb(), drawn.pixelColor(4, drawn.height() / 2).rgb()) << "the box is filled from edge to edge";
    EXPECT_FALSE(scan->icon().isNull());
    EXPECT_EQ(scan->text(), name);
    EXPECT_EQ(scan->accessibleName(), name);
}

// The screens that take a code a camera could read besides the code fields: a one-time password's
// key, an organisation's set-up address.
TEST(TransferCodeInputTest, TheScreensScanButtonsAreDrawnAsTheCodeFieldsInEitherLanguage)
{
    for (const auto& [language, name] : {std::pair{QLocale::English, "Scan"}, std::pair{QLocale::French, "Scanner"}}) {
        setAppLocale(QLocale(language));
        SCOPED_TRACE(name);
        NewTotpScanScreen keyScreen;
        CreateProVaultScreen addressScreen;
        for (const auto& [screen, scan] :
             {std::pair<QWidget*, QToolButton*>{&keyScreen, keyScreen.scanButton()},
              std::pair<QWidget*, QToolButton*>{&addressScreen, addressScreen.scanButton()}}) {
            SCOPED_TRACE(screen->metaObject()->className());
            screen->resize(640, 400);
            screen->show();
            expectDrawnAsAButton(scan, QString::fromLatin1(name));
        }
    }
    setAppLocale(QLocale(QLocale::English));
}

TEST(TransferCodeInputTest, TypedCodeGetsItsDashesAndEnterHandsItOver)
{
    setAppLocale(QLocale(QLocale::English));
    int submitted = 0;
    PhysicalDataTransferCodeInput input([&] { ++submitted; });
    input.show();
    expectDrawnAsAButton(input.scanButton(), QStringLiteral("Scan"));
    EXPECT_EQ(input.field()->accessibleName(), QStringLiteral("Code"));
    EXPECT_EQ(input.field()->placeholderText(), QStringLiteral("XXXXXXXX-XXXXXXXX-XXXXXXXX"));

    // A group cut short reads as a wrong format, not as a code to send.
    QTest::keyClicks(input.field(), QStringLiteral("abcd1234efgh567"));
    EXPECT_EQ(input.code(), QStringLiteral("abcd1234-efgh567"));
    EXPECT_FALSE(input.validate());
    EXPECT_TRUE(input.errorLabel()->isVisible());
    EXPECT_EQ(input.errorLabel()->text(), QStringLiteral("Wrong format"));

    // Typing again clears the error (its room stays); spaces and dashes typed by the user are the
    // mask's business.
    QTest::keyClicks(input.field(), QStringLiteral("8 -IJKL9012xyz"));
    EXPECT_TRUE(input.errorLabel()->text().isEmpty());
    EXPECT_EQ(input.code(), QStringLiteral("abcd1234-efgh5678-IJKL9012"));
    EXPECT_TRUE(input.validate());
    EXPECT_TRUE(input.errorLabel()->text().isEmpty());
    QTest::keyClick(input.field(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);

    // A code given by a link is put through the same mask.
    input.setCode(QStringLiteral("zzzz0000-yyyy1111-xxxx2222"));
    EXPECT_EQ(input.code(), QStringLiteral("zzzz0000-yyyy1111-xxxx2222"));
    input.setCode(QStringLiteral("zzzz0000yyyy1111 xxxx2222 and more"));
    EXPECT_EQ(input.code(), QStringLiteral("zzzz0000-yyyy1111-xxxx2222"));
}

} // namespace
} // namespace vornalis::test
