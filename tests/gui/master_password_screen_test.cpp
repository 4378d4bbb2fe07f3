// The screen where a new master password is chosen, at the smallest window, in English and
// French: what it says about the typed password shows whole, wherever the password goes, and the
// rules line says that the password is required once it is erased.
#include "gui_fixture.h"

#include "business_logic/services/strength/master_password_validator.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/vaults/vault_list_screen.h"

#include <QLineEdit>

namespace vornalis::test {
namespace {

class MasterPasswordScreenTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    CreateMasterPasswordScreen* open(bool requireSpecialCharacters = false)
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        window->resize(800, 600);
        waitForScreen<VaultListScreen>();
        navigator()->navigateTo(
            std::make_unique<CreateMasterPasswordScreen>(texts().choose_master_password(), requireSpecialCharacters));
        auto* screen = waitForScreen<CreateMasterPasswordScreen>();
        if (screen) {
            fields = screen->findChildren<QLineEdit*>();
        }
        return screen;
    }
    void type(int field, const QString& text)
    {
        fields[field]->setFocus(Qt::TabFocusReason);
        fields[field]->clear();
        typeText(text);
        QApplication::processEvents();
    }
    // The label showing `text` inside `within`, when it shows.
    static QLabel* labelShowing(QWidget* within, const QString& text)
    {
        for (auto* label : within->findChildren<QLabel*>()) {
            if (label->isVisibleTo(within) && shownAs(label).contains(text)) {
                return label;
            }
        }
        return nullptr;
    }
    // A label shows whole: all of its lines fit its height, and nothing of it lies outside the page.
    static void expectWhole(QLabel* label, const char* what)
    {
        ASSERT_NE(label, nullptr) << what;
        EXPECT_GT(label->width(), 0) << what;
        const int needed =
            label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << what << ": " << shownAs(label).toStdString();
        EXPECT_GE(label->visibleRegion().boundingRect().height(), label->height()) << what << " is covered or clipped";
    }

    QList<QLineEdit*> fields;
};

TEST_P(MasterPasswordScreenTest, TheDifferenceTheMeterAndTheSuggestionsShowWhole)
{
    auto* screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(fields.size(), 2);
    auto* meter = screen->findChild<MasterPasswordStrengthWidget*>();
    ASSERT_NE(meter, nullptr);

    // A weak password: the meter says so, and every line of its suggestions shows.
    type(0, QStringLiteral("password"));
    EXPECT_EQ(meter->label(), texts().strength_weak().toUpper());
    expectWhole(labelShowing(screen, texts().suggestions()), "the suggestions' title");
    expectWhole(labelShowing(screen, QStringLiteral("- ")), "the suggestions");
    type(1, QStringLiteral("pass-"));
    expectWhole(labelShowing(screen, texts().passwords_different()), "the difference line under a weak password");
    shot(QStringLiteral("96_master_password_weak"));

    // The repetition as a beginning of the password says nothing; one wrong character does.
    type(0, QStringLiteral("Tulip-Harbour-Violin-Cobalt-Meadow"));
    type(1, QStringLiteral("Tulip-Har"));
    EXPECT_EQ(labelShowing(screen, texts().passwords_different()), nullptr);
    type(1, QStringLiteral("Tulip-Hax"));
    expectWhole(labelShowing(screen, texts().passwords_different()), "the difference line");

    // A strong password keeps its meter, 60 % of the window wide.
    EXPECT_EQ(meter->label(), texts().strength_very_strong().toUpper());
    QWidget* bar = nullptr;
    for (auto* child : meter->findChildren<QWidget*>()) {
        if (child->accessibleName() == meter->label()) {
            bar = child;
        }
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(bar->width(), window->width() / 2) << "the meter shows";
    EXPECT_GE(bar->height(), 32);
    shot(QStringLiteral("96_master_password_different"));
}

TEST_P(MasterPasswordScreenTest, TheRulesLineSaysNothingBeforeTypingAndThatAnEmptiedPasswordIsRequired)
{
    auto* screen = open(true);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(fields.size(), 2);
    const auto rules = MasterPasswordValidatorTexts::forLanguage(l10n().localeName());
    const QString required = QString::fromLatin1(GetParam()).startsWith(QStringLiteral("fr"))
        ? QStringLiteral("Ce champ est requis")
        : QStringLiteral("This field is required");
    // Nothing typed yet: nothing refused.
    EXPECT_EQ(labelShowing(screen, required), nullptr);
    type(0, QStringLiteral("ab'"));
    QLabel* line = labelShowing(screen, rules.missingUppercase);
    ASSERT_NE(line, nullptr) << "the rules line";
    EXPECT_TRUE(shownAs(line).contains(rules.unauthorizedCharacters + QStringLiteral(" '")));
    // Erased character by character, as the user does: the field is required, and that alone.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Backspace);
    }
    QApplication::processEvents();
    EXPECT_TRUE(fields[0]->text().isEmpty());
    EXPECT_EQ(shownAs(line), required);
    expectWhole(line, "the required line");
    // Typing again shows the rules again.
    typeText(QStringLiteral("a"));
    EXPECT_TRUE(line->text().contains(rules.missingUppercase));
}

INSTANTIATE_TEST_SUITE_P(Languages, MasterPasswordScreenTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
