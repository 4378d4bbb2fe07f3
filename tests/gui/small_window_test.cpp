// The window at 800x600 and from the keyboard, in English and French: the master password's screen
// shows its final button whole before anything is typed and holds still while its advice comes and
// goes, the field that takes the focus shows above the Save bar of every form, a vault tab keeps the
// focus Space gave it, the credential list's rows stay where they are while the strength bar and
// the fold-all button come and go, the focus and the menus go back to where the user was (after an
// export, after a refused Save), and texts break where a reader expects them to.
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/platform_and_web_services/files/persistors.h"
#include "business_logic/services/strength/vornalis_zxcvbn.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/secure_code_form.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/exchange/export_vault_flow.h"
#include "gui/payments/payment_screens.h"
#include "gui/payments/payments_view.h"
#include "gui/settings/settings_screens.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/toasts.h"
#include "gui/startup/qt_file_dialogs.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "gui/vaults/vault_tab_bar.h"
#include "payments_gui_support.h"
#include "support/refused_writes.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

namespace vornalis::test {
namespace {

class SmallWindowTest : public ClipboardGuiTest {
protected:
    void TearDown() override
    {
        FileDialogs::install(nullptr);
        ClipboardGuiTest::TearDown();
    }

    // The application at 800x600 on a new vault's screen.
    VaultScreen* openSmallVault()
    {
        VaultScreen* screen = openNewVaultScreen(&vault);
        window->resize(800, 600);
        QTest::qWait(20);
        return screen;
    }

    void addAccount(const QString& name, const QString& password, const QString& parentId = QStringLiteral("0_0"))
    {
        await(storyAddInternetAccount(
            {.name = name,
             .login = QStringLiteral("me@example.org"),
             .password = password,
             .urls = {QStringLiteral("https://forum.example.com")},
             .parentID = parentId},
            [] { ADD_FAILURE() << "add failed"; }, [](auto&&...) {}));
    }

    std::shared_ptr<PersoVaultOrchestrator> vault;
};

// Where a widget stands in the window.
QRect windowPlace(const QWidget* widget) { return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()}; }

QList<QRect> windowPlaces(const QList<QWidget*>& widgets)
{
    QList<QRect> places;
    for (const QWidget* widget : widgets) {
        places.append(windowPlace(widget));
    }
    return places;
}

// Why `focused` cannot be seen whole, or nothing when it can: it lies inside the visible part of
// the page that scrolls it, above `saveBar` when the form pins one under the page.
std::string hiddenPart(const QWidget* focused, const QWidget* saveBar)
{
    if (!focused) {
        return "nothing has the focus";
    }
    const QRect place = windowPlace(focused);
    for (const QWidget* w = focused->parentWidget(); w; w = w->parentWidget()) {
        if (const auto* area = qobject_cast<const QScrollArea*>(w)) {
            const QRect visible = windowPlace(area->viewport());
            if (!visible.contains(place)) {
                return "outside its page's visible part";
            }
        }
    }
    if (saveBar && !saveBar->isAncestorOf(focused) && place.bottom() >= windowPlace(saveBar).top()) {
        return "under the Save bar";
    }
    return {};
}

// Both screens: the one of a personal vault, and the one of an organisation that requires special
// characters, whose rules keep the room of every rule unmet.
TEST_P(SmallWindowTest, TheMasterPasswordScreenHoldsStillWhileAWeakPasswordIsAdvisedOn)
{
    ASSERT_NE(openSmallVault(), nullptr);
    for (const bool rules : {false, true}) {
        SCOPED_TRACE(rules ? "special characters required" : "no rules");
        navigator()->navigateTo(std::make_unique<CreateMasterPasswordScreen>(texts().choose_master_password(), rules));
        auto* screen = waitForScreen<CreateMasterPasswordScreen>();
        ASSERT_NE(screen, nullptr);
        QTest::qWait(50);
        // Every field and button of the screen, and the meter.
        QList<QWidget*> controls;
        for (QWidget* widget : screen->findChildren<QWidget*>()) {
            if (widget->isVisible() && (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractButton*>(widget))) {
                controls.append(widget);
            }
        }
        controls.append(screen->findChild<MasterPasswordStrengthWidget*>());
        ASSERT_GE(controls.size(), 7); // back, regenerate, two fields and their eyes, the button, the meter
        const QList<QRect> before = windowPlaces(controls);
        // Before anything is typed, the final button shows whole, under the room kept for the advice.
        QAbstractButton* finish = button(screen, texts().will_not_forget());
        ASSERT_NE(finish, nullptr);
        EXPECT_TRUE(window->rect().contains(windowPlace(finish)) && hiddenPart(finish, nullptr).empty())
            << hiddenPart(finish, nullptr) << "; the button stands at " << windowPlace(finish).y() << " to "
            << windowPlace(finish).bottom() << " in a window " << window->height() << " high";
        shot(rules ? QStringLiteral("18_master_password_rules_small_window")
                   : QStringLiteral("18_master_password_small_window"));
        // The invitation to take the passphrase stands on one line where the window has the room.
        const QLabel* prompt = nullptr;
        for (const QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->text() == texts().passphrase_inspiration()) {
                prompt = label;
            }
        }
        ASSERT_NE(prompt, nullptr);
        EXPECT_LT(prompt->height(), 2 * prompt->fontMetrics().lineSpacing()) << "at " << prompt->width() << " pixels";

        const ZxcvbnTranslations advice = ZxcvbnTranslations::forLanguage(texts().localeName());
        ASSERT_EQ(focused(), screen->findChildren<QLineEdit*>().value(0));
        for (const QChar c : QStringLiteral("abc")) {
            QTest::keyClicks(focused(), QString(c));
            QApplication::processEvents();
            EXPECT_EQ(windowPlaces(controls), before) << "after typing " << QString(c).toStdString();
        }
        ASSERT_TRUE(showsText(screen, advice.sequences)) << "the warning shows";
        for (const QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == advice.sequences) {
                EXPECT_EQ(hiddenPart(label, nullptr), "") << "the warning shows whole";
            }
        }
        if (!rules) {
            shot(QStringLiteral("18_master_password_warning_steady"));
        }
        QTest::keyClicks(focused(), QStringLiteral("-Tulip-Harbour-Violin-Quartz"));
        ASSERT_TRUE(waitFor([&] { return !showsText(screen, advice.sequences); }));
        QTest::qWait(20);
        EXPECT_EQ(windowPlaces(controls), before) << "once the password rates strong";
        navigator()->popUntil([](Screen* s) { return qobject_cast<VaultScreen*>(s) != nullptr; });
        ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    }
}

// The focus goes down a form by Return and by Tab; whatever gets it shows whole, above Save.
TEST_P(SmallWindowTest, EveryFormShowsTheFieldThatTakesTheFocusAboveItsSaveBar)
{
    ASSERT_NE(openSmallVault(), nullptr);
    struct Form {
        const char* what;
        std::function<QWidget*()> open; // answers the form's Save
    };
    const std::vector<Form> forms = {
        {"an internet account",
         [&] {
             openInternetAccountCreation();
             auto* screen = waitForScreen<InternetAccountCreationScreen>();
             return screen ? static_cast<QWidget*>(screen->form()->saveButton()->parentWidget()) : nullptr;
         }},
        {"a secure code",
         [&] {
             openSecureCodeCreation();
             auto* screen = waitForScreen<SecureCodeCreationScreen>();
             return screen ? static_cast<QWidget*>(screen->findChild<SecureCodeForm*>()->saveButton()->parentWidget())
                           : nullptr;
         }},
        {"a credit card",
         [&] {
             openCreditCardCreation();
             auto* screen = waitForScreen<CreditCardCreationScreen>();
             return screen ? static_cast<QWidget*>(button(screen, texts().save())) : nullptr;
         }},
        {"an IBAN",
         [&] {
             openIbanCreation();
             auto* screen = waitForScreen<IbanCreationScreen>();
             return screen ? static_cast<QWidget*>(button(screen, texts().save())) : nullptr;
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        QWidget* saveBar = form.open();
        ASSERT_NE(saveBar, nullptr);
        Screen* screen = navigator()->top();
        QTest::qWait(20);
        // Return from field to field, as the user fills the form in.
        for (int i = 0; i < 6 && navigator()->top() == screen; ++i) {
            const QWidget* before = focused();
            QTest::keyClicks(focused(), QStringLiteral("x"));
            key(Qt::Key_Return);
            if (focused() == before || navigator()->top() != screen || !screen->isAncestorOf(focused())) {
                break; // saved (the loading overlay holds the focus meanwhile)
            }
            QTest::qWait(20);
            EXPECT_EQ(hiddenPart(focused(), saveBar), "")
                << "after Return " << i + 1 << " on " << focused()->accessibleName().toStdString();
        }
        // Tab from control to control, and back.
        for (const Qt::KeyboardModifier direction : {Qt::NoModifier, Qt::ShiftModifier}) {
            for (int i = 0; i < 20 && navigator()->top() == screen; ++i) {
                key(Qt::Key_Tab, direction);
                QTest::qWait(10);
                if (screen->isAncestorOf(focused()) && !saveBar->isAncestorOf(focused()) && focused() != saveBar) {
                    EXPECT_EQ(hiddenPart(focused(), saveBar), "")
                        << "after Tab on " << focused()->metaObject()->className() << " "
                        << focused()->accessibleName().toStdString();
                }
            }
        }
        navigator()->popUntil([](Screen* s) { return qobject_cast<VaultScreen*>(s) != nullptr; });
        ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    }
}

// A click on a field that the page shows only in part: the page shows it whole once the button is
// released.
TEST_P(SmallWindowTest, AFieldClickedAtTheEdgeOfThePageScrollsIntoView)
{
    ASSERT_NE(openSmallVault(), nullptr);
    openInternetAccountCreation();
    auto* screen = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(screen, nullptr);
    QTest::qWait(20);
    QLineEdit* address = screen->form()->urlFields().value(0);
    ASSERT_NE(address, nullptr);
    auto* page = screen->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    // Scrolled so that the address field's top half shows above the bar, its bottom half under it.
    const int fieldTop = address->mapTo(page->widget(), QPoint(0, 0)).y();
    page->verticalScrollBar()->setValue(fieldTop + address->height() / 2 - page->viewport()->height());
    QTest::qWait(20);
    ASSERT_NE(hiddenPart(address, screen->form()->saveButton()->parentWidget()), "");
    QTest::mouseClick(address, Qt::LeftButton, {}, QPoint(address->width() / 2, address->height() / 4));
    EXPECT_EQ(focused(), address);
    EXPECT_TRUE(waitFor([&] { return hiddenPart(address, screen->form()->saveButton()->parentWidget()).empty(); }));
}

TEST_P(SmallWindowTest, SpaceOnATabOpensItAndLeavesTheFocusOnItWhileReturnMovesOn)
{
    VaultScreen* screen = openSmallVault();
    ASSERT_NE(screen, nullptr);
    VaultTabBar* bar = screen->tabBar();
    VaultTabSegment* payment = bar->segment(VaultTab::payment);
    VaultTabSegment* devices = bar->segment(VaultTab::devices);
    ASSERT_TRUE(payment && devices);
    payment->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(screen->selectedTab(), VaultTab::payment);
    EXPECT_EQ(focused(), payment) << "the focus stays on the tab the user opened";
    key(Qt::Key_Space);
    EXPECT_EQ(screen->selectedTab(), VaultTab::payment) << "a second Space opens no other tab";
    // Tab leaves it and Shift+Tab finds no stop on it any more; Return on another tab opens it and
    // moves on.
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), devices);
    key(Qt::Key_Return);
    EXPECT_EQ(screen->selectedTab(), VaultTab::devices);
    EXPECT_NE(focused(), devices);
    EXPECT_EQ(payment->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(devices->focusPolicy(), Qt::NoFocus);
}

// Each tab's page, shown the first time, settles (its list loads, its first control is chosen)
// without taking the focus away from the tab Space opened.
TEST_P(SmallWindowTest, EveryTabOpenedBySpaceKeepsTheFocusOnceItsPageHasSettled)
{
    VaultScreen* screen = openSmallVault();
    ASSERT_NE(screen, nullptr);
    VaultTabBar* bar = screen->tabBar();
    for (const VaultTab tab : {VaultTab::payment, VaultTab::devices, VaultTab::contacts, VaultTab::credentials}) {
        VaultTabSegment* segment = bar->segment(tab);
        if (!segment) {
            continue; // a tab this vault has not
        }
        SCOPED_TRACE(segment->accessibleName().toStdString());
        segment->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_EQ(screen->selectedTab(), tab);
        QTest::qWait(300);
        EXPECT_TRUE(waitFor([&] { return !root()->isLoaderShown(); }));
        EXPECT_EQ(focused(), segment) << "the focus is on "
                                      << (focused() ? focused()->metaObject()->className() : "nothing");
        key(Qt::Key_Space);
        EXPECT_EQ(screen->selectedTab(), tab) << "a second Space opens no other tab";
    }
}

// Save, pressed from the keyboard, is disabled while the change is written: once the disk has
// refused it, the focus is back on Save (never on the form's back arrow), and the next Space saves.
TEST_P(SmallWindowTest, AKeyboardSaveThatIsRefusedLeavesTheFocusOnSave)
{
    ASSERT_NE(openSmallVault(), nullptr);
    RefusedWrites refused;
    refused.refuse(PersoVaultPersistor::fileName(vault->vaultIndex()), ENOSPC);
    openInternetAccountCreation();
    auto* screen = waitForScreen<InternetAccountCreationScreen>();
    ASSERT_NE(screen, nullptr);
    typeText(QStringLiteral("Mail"));
    QPushButton* save = screen->form()->saveButton();
    tabTo(save);
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return save->isEnabled() && !root()->isLoaderShown(); }));
    EXPECT_TRUE(waitFor([&] { return focused() == save; }))
        << "the focus is on " << (focused() ? focused()->accessibleName().toStdString() : "nothing");
    EXPECT_EQ(navigator()->top(), screen);

    refused.allow();
    key(Qt::Key_Space);
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_EQ(accountsNamed(QStringLiteral("Mail")).size(), 1);
}

TEST_P(SmallWindowTest, TheRowsHoldStillWhileTheStrengthBarAndTheFoldAllButtonComeAndGo)
{
    VaultScreen* screen = openSmallVault();
    ASSERT_NE(screen, nullptr);
    CredentialsView* credentials = credentialsOf(screen);
    addAccount(QStringLiteral("Mail"), QStringLiteral("hunter2"));
    await(storyAddSecureCode(
        {.name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .parentID = QStringLiteral("0_0")},
        [] { ADD_FAILURE() << "add failed"; }, [](auto&&...) {}));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2; }));
    QTest::qWait(20);
    QWidget* rows = credentials->list()->viewport();
    const QRect start = windowPlace(rows);
    const auto bar = [&] { return credentials->findChild<ShieldStatistics*>(); };
    ASSERT_TRUE(bar()->isVisible());

    // A search that finds only the code: the list holds no password and the bar goes.
    credentials->searchField()->setFocus();
    typeText(QStringLiteral("Door"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 1 && !bar()->isVisible(); }));
    QTest::qWait(20);
    EXPECT_EQ(windowPlace(rows), start) << "as the strength bar went";
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2 && bar()->isVisible(); }));
    QTest::qWait(20);
    EXPECT_EQ(windowPlace(rows), start) << "as the strength bar came back";

    // The first folder takes the fold-all button away.
    const auto foldAllShown = [&] {
        const auto buttons = credentials->findChildren<QToolButton*>();
        return std::any_of(buttons.begin(), buttons.end(), [&](QToolButton* b) {
            return b->isVisible()
                && (b->accessibleName() == texts().collapse_all() || b->accessibleName() == texts().expand_all());
        });
    };
    const bool shownWithoutFolder = foldAllShown();
    await(storyCreateFolder(
        QStringLiteral("Work"), QStringLiteral("0_0"), [] { ADD_FAILURE(); }, [](auto&&...) {}));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 3; }));
    QTest::qWait(20);
    EXPECT_NE(foldAllShown(), shownWithoutFolder) << "the fold-all button came or went";
    EXPECT_EQ(windowPlace(rows), start) << "as the first folder came";
}

// The desktop's own save dialog takes the keyboard away from the window while it is open: once the
// file is written, the focus is back on "Export data", where the user left it.
TEST_P(SmallWindowTest, TheFocusComesBackToExportDataAfterAnExport)
{
    VaultScreen* screen = openSmallVault();
    ASSERT_NE(screen, nullptr);
    addAccount(QStringLiteral("Mail"), QStringLiteral("hunter2"));
    FileDialogs::install(std::make_shared<QtFileDialogs>(window.get()));
    click(screen->settingsButton());
    auto* settings = waitForScreen<VaultSettingsScreen>();
    ASSERT_NE(settings, nullptr);
    QAbstractButton* exportData = button(settings, texts().export_data());
    tabTo(exportData);
    key(Qt::Key_Return);
    ASSERT_NE(waitForDialog<ExportFormatDialog>(), nullptr);
    tabTo(button(root()->topDialog(), QStringLiteral("JSON")));
    key(Qt::Key_Return);
    QFileDialog* files = nullptr;
    ASSERT_TRUE(waitFor([&] { return (files = window->findChild<QFileDialog*>()) != nullptr && files->isVisible(); }));
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("mine.json"));
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path) && !root()->isLoaderShown(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(waitFor([&] { return focused() == exportData; }))
        << "the focus is on " << (focused() ? focused()->accessibleName().toStdString() : "nothing");
}

TEST_P(SmallWindowTest, TheFirstElementsMenuOpensUnderTheButtonPressed)
{
    ASSERT_NE(openSmallVault(), nullptr);
    PaymentsView* payments = showPaymentsTab(navigator());
    ASSERT_NE(payments, nullptr);
    QPushButton* first = payments->firstElementButton();
    ASSERT_TRUE(first->isVisible());
    tabTo(first);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return payments->addMenu() && payments->addMenu()->isVisible(); }));
    const QRect menu = payments->addMenu()->geometry();
    const QPoint under = first->mapToGlobal(QPoint(0, first->height()));
    EXPECT_LE((menu.topLeft() - under).manhattanLength(), 8)
        << "the menu at " << menu.x() << "," << menu.y() << ", the button's foot at " << under.x() << "," << under.y();
    shotWithPopup(QStringLiteral("70_payments_first_element_menu"), payments->addMenu());
    payments->addMenu()->close();
}

// Return on the terms' box is the screen's key to go on, never a tick: Space ticks.
TEST_P(SmallWindowTest, ReturnOnTheTermsBoxGoesOnAndOnlySpaceTicksIt)
{
    startInParamLanguage();
    window->resize(800, 600);
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    navigator()->navigateTo(std::make_unique<CreateVirginVaultScreen>());
    auto* creation = waitForScreen<CreateVirginVaultScreen>();
    ASSERT_NE(creation, nullptr);
    typeText(QStringLiteral("Home"));
    auto* terms = creation->findChild<QCheckBox*>();
    tabTo(terms);
    key(Qt::Key_Return);
    EXPECT_FALSE(terms->isChecked()) << "Return ticks nothing";
    EXPECT_EQ(navigator()->top(), creation);
    key(Qt::Key_Space);
    EXPECT_TRUE(terms->isChecked());
    key(Qt::Key_Return);
    EXPECT_TRUE(terms->isChecked()) << "Return unticks nothing";
    EXPECT_NE(waitForScreen<VaultScreen>(), nullptr) << "Return finished the vault, as Finish does";
}

// A path too long for a toast's line breaks after one of its separators, never inside a name.
TEST_P(SmallWindowTest, AToastBreaksAPathAtItsSeparators)
{
    startInParamLanguage();
    const QString path = QStringLiteral("/home/someone/Documents/Vornalis/exports/Vornalis-export-2024-06-30.csv");
    const QString text = texts().export_written(path);
    const QStringList lines = toastLayout(text).shownText.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 2);
    const qsizetype pathStart = text.indexOf(path);
    qsizetype at = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        while (text.at(at) == QLatin1Char(' ')) {
            ++at;
        }
        ASSERT_EQ(text.mid(at, lines[i].size()), lines[i]) << "line " << i << " is the text's own";
        at += lines[i].size();
        if (at > pathStart && at < pathStart + path.size()) {
            // A break inside the path: after a separator, or before the extension's dot.
            const QChar before = text.at(at - 1);
            EXPECT_TRUE(before == QLatin1Char('/') || before == QLatin1Char('-') || text.at(at) == QLatin1Char('.'))
                << "\"" << lines[i].toStdString() << "\" / \"" << lines[i + 1].toStdString() << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallWindowTest, ::testing::Values("en_GB", "fr_FR"));

} // namespace
} // namespace vornalis::test
