// The one-time transfer code field: which texts it refuses and why, in English and French, and a
// code typed key by key with the dashes the mask writes, Enter handing it to the host.
#include "gui/kit/transfer_code_input.h"
#include "gui/l10n/l10n.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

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

TEST(TransferCodeInputTest, TypedCodeGetsItsDashesAndEnterHandsItOver)
{
    setAppLocale(QLocale(QLocale::English));
    int submitted = 0;
    PhysicalDataTransferCodeInput input([&] { ++submitted; });
    input.show();
    EXPECT_FALSE(input.scanButton()->isEnabled());
    // Greyed, it still looks like the button it is: a filled box with the scanner over its name,
    // not a label on the page.
    const QImage scan = input.scanButton()->grab().toImage();
    const QColor fill = scan.pixelColor(scan.width() / 2, 4);
    EXPECT_NE(fill.rgb(), input.palette().color(QPalette::Window).rgb());
    EXPECT_EQ(fill.rgb(), scan.pixelColor(4, scan.height() / 2).rgb()) << "the box is filled from edge to edge";
    EXPECT_FALSE(input.scanButton()->icon().isNull());
    EXPECT_EQ(input.scanButton()->text(), QStringLiteral("Scan"));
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
