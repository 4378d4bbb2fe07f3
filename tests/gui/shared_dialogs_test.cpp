// The shared dialogs, in English and French: the text dialog's own check and the caller's
// validator (the dialog stays open on an error, Enter acts as "SAVE"); the account picker's "OK",
// off until an account is chosen, and a click outside that answers nothing; the link dialog's
// QR code of the address.
#include "gui_fixture.h"

#include "gui/credentials/credentials.h"
#include "gui/credentials/folder_dialogs.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/url_dialog.h"
#include "gui/vaults/vault_list_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace vornalis::test {
namespace {

class SharedDialogsTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void start()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
    }
};

TEST_P(SharedDialogsTest, TheTextDialogChecksTheFieldThenTheCallersValidator)
{
    start();
    const QString tooShort = QStringLiteral("At least 3 characters");
    auto asking = showTextEditionDialog(QStringLiteral("Name"), QString(), [tooShort](const QString& text) {
        return text.size() < 3 ? std::optional<QString>(tooShort) : std::nullopt;
    });
    InWindowDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = root()->topDialog()) != nullptr; }));
    struct Step {
        const char* typed;
        QString shown; // the error under the field, or empty
    };
    const Step steps[] = {
        {"", texts().field_required()},
        {"ab", tooShort},
    };
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_EQ(focused(), field);
    for (const Step& step : steps) {
        field->clear();
        typeText(QString::fromUtf8(step.typed));
        key(Qt::Key_Return);
        EXPECT_FALSE(dialog->isClosed()) << step.typed;
        EXPECT_TRUE(showsText(dialog, step.shown)) << step.typed;
    }
    // Checked as the user edits: the error goes as soon as the text is valid.
    typeText(QStringLiteral("c"));
    EXPECT_FALSE(showsText(dialog, tooShort));
    key(Qt::Key_Return);
    EXPECT_EQ(await(std::move(asking)), std::optional<QString>(QStringLiteral("abc")));
}

TEST_P(SharedDialogsTest, TheAccountPickerNeedsAChoice)
{
    start();
    auto first = std::make_shared<InternetAccountState>();
    first->id = QStringLiteral("1_0");
    first->name = QStringLiteral("Mail");
    first->login = QStringLiteral("me@example.org");
    auto second = std::make_shared<InternetAccountState>();
    second->id = QStringLiteral("2_0");
    second->name = QStringLiteral("Bank");
    second->login = QStringLiteral("12345");
    auto picking = showInternetAccountPicker({first, second});
    auto* picker = waitForDialog<InternetAccountPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->choices()->currentIndex(), -1);
    EXPECT_EQ(picker->choices()->itemText(0), QStringLiteral("Mail (me@example.org)"));
    EXPECT_EQ(picker->choices()->itemText(1), QStringLiteral("Bank (12345)"));
    EXPECT_FALSE(picker->okButton()->isEnabled());
    shot(QStringLiteral("62_account_picker"));
    picker->choices()->setCurrentIndex(1);
    EXPECT_TRUE(picker->okButton()->isEnabled());
    click(picker->okButton());
    EXPECT_EQ(await(std::move(picking)), std::optional<QString>(QStringLiteral("2_0")));

    auto dismissed = showInternetAccountPicker({first});
    picker = waitForDialog<InternetAccountPicker>();
    root()->topDialog()->onOutsideClick();
    EXPECT_EQ(await(std::move(dismissed)), std::nullopt);
}

TEST_P(SharedDialogsTest, TheLinkDialogShowsTheAddressAsAReadableQrCode)
{
    start();
    const QString url = QStringLiteral("https://org.example/setup?code=AbC-123");
    auto showing = showUrlDialog(url);
    auto* dialog = waitForDialog<UrlDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, url));
    EXPECT_TRUE(showsText(dialog, texts().url_dialog_message()));
    ASSERT_FALSE(dialog->qrCode()->pixmap().isNull());
    EXPECT_EQ(dialog->qrCode()->width(), 200);
    // A QR code has its three finder squares: dark corners inside a light quiet zone.
    const QImage code = UrlDialog::qrImage(url);
    ASSERT_FALSE(code.isNull());
    const int side = code.width();
    const auto dark = [&](int x, int y) { return qGray(code.pixel(x, y)) < 128; };
    for (const QPoint corner : {QPoint(4, 4), QPoint(side - 5, 4), QPoint(4, side - 5)}) {
        EXPECT_TRUE(dark(corner.x(), corner.y())) << corner.x() << "," << corner.y();
    }
    EXPECT_FALSE(dark(0, 0));
    shot(QStringLiteral("62_url_dialog"));
    // A click outside leaves it open; "CANCEL" closes it.
    root()->topDialog()->onOutsideClick();
    EXPECT_FALSE(dialog->isClosed());
    click(button(dialog, texts().dialog_cancel()));
    await(std::move(showing));
}

INSTANTIATE_TEST_SUITE_P(Languages, SharedDialogsTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
