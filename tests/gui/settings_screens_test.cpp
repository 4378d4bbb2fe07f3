// The settings screens and the vault password settings, driven as a person would: the password of
// a vault created without one is defined, changed and removed (each change behind the owner's
// proof), the vault renamed, the automatic-lock delay chosen and obeyed, the secure clipboard's
// setting kept per vault, and the export asking for the master password.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_visibility.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/stories/security_features/autolock_stories.h"
#include "business_logic/stories/security_features/secure_clipboard_stories.h"
#include "gui/browser/browser_setup_screens.h"
#include "gui/exchange/export_vault_flow.h"
#include "gui/settings/settings_screens.h"
#include "gui/settings/vault_password_screen.h"
#include "gui/shell/create_master_password_screen.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/pdf_view_screen.h"
#include "gui/theme/theme.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "support/fake_file_dialogs.h"
#include "support/manual_time_source.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace std::chrono_literals;

namespace vornalis::test {
namespace {

// Drives the settings pages with keys and clicks, in English and French, and checks both what is
// shown and what the vault or the shared state then holds. Most tests open a vault and reach its
// settings through the vault screen's button; the helpers are the steps of that path, and each
// relies on the screen the one before left open. Much of the work ends asynchronously, so a step
// waits for its result, often for the loader to go too, before the next key is sent. The secure
// clipboard setting and the file dialogs outlive a test and are reset after it.
class SettingsScreensTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        FileDialogs::install(nullptr);
        // One test ends with this setting off; left so, the next would not start from the default
        // it expects.
        SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(true);
        GuiTest::TearDown();
    }
    // The application in the test's language with the personal vault `name` open on its screen.
    std::shared_ptr<PersoVaultOrchestrator> openVault(const QString& name)
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        auto vault = createPersonalVault(name);
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        waitForScreen<VaultScreen>();
        return vault;
    }
    // Through the vault screen's settings button.
    VaultSettingsScreen* openVaultSettings()
    {
        auto* vaultScreen = waitForScreen<VaultScreen>();
        if (!vaultScreen || !vaultScreen->settingsButton()) {
            // GoogleTest's ASSERT macros return void and cannot be used in a method that returns a
            // value, so the failure is recorded by hand and the caller gets null.
            ADD_FAILURE() << "no settings button on the vault screen";
            return nullptr;
        }
        EXPECT_EQ(vaultScreen->settingsButton()->accessibleName(), texts().access_settings());
        click(vaultScreen->settingsButton());
        return waitForScreen<VaultSettingsScreen>();
    }
    VaultPasswordScreen* openPasswordSettings()
    {
        auto* settings = openVaultSettings();
        if (!settings) {
            // The failure is passed on as null, so a test asserts on the result before using the
            // page.
            return nullptr;
        }
        tabTo(button(settings, texts().vault_password_and_biometry()));
        key(Qt::Key_Return);
        return waitForScreen<VaultPasswordScreen>();
    }
    // Types the new password twice on the master password screen.
    void chooseMasterPassword(const QString& password)
    {
        auto* choose = waitForScreen<CreateMasterPasswordScreen>();
        // An ASSERT that fails here leaves only this helper; the calling test runs on until one of
        // its own stops it.
        ASSERT_NE(choose, nullptr);
        const QList<QLineEdit*> fields = choose->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 2);
        tabTo(fields[0]);
        typeText(password);
        tabTo(fields[1]);
        typeText(password);
        key(Qt::Key_Return);
    }
    // Answers the open password dialog with `password`.
    void typeInPasswordDialog(const QString& password)
    {
        auto* dialog = waitForDialog<PasswordDialog>();
        ASSERT_NE(dialog, nullptr);
        // typeText is given no widget and relies on the focus, so typing before the dialog holds
        // it could send the password elsewhere.
        ASSERT_TRUE(waitFor([&] { return dialog->isAncestorOf(focused()); }));
        typeText(password);
        key(Qt::Key_Return);
    }
    // The visible button named `name` once it shows, or none after the wait.
    QAbstractButton* shownButton(QWidget* within, const QString& name)
    {
        QAbstractButton* found = nullptr;
        // The buttons are listed anew at each try, so one created during the wait is found as
        // well.
        waitFor([&] {
            for (auto* b : within->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && b->accessibleName() == name) {
                    found = b;
                    return true;
                }
            }
            return false;
        });
        EXPECT_NE(found, nullptr) << "no button " << name.toStdString();
        return found;
    }
    bool dialogGone()
    {
        // Both conditions must hold in the same try: a dialog may close while the work it started
        // still runs under the loader.
        return waitFor([&] { return root()->topDialog() == nullptr && !root()->isLoaderShown(); });
    }
    // Takes the names as they are now, without waiting, so the page must have settled before the
    // call.
    QStringList buttonNames(QWidget* within)
    {
        QStringList names;
        for (auto* b : within->findChildren<QAbstractButton*>()) {
            // isVisibleTo asks whether the button would show if `within` did, so a hidden row is
            // left out whatever the state of the window itself.
            if (b->isVisibleTo(within) && !b->accessibleName().isEmpty()) {
                names << b->accessibleName();
            }
        }
        return names;
    }
};

// One vault goes from no password to a first, to a second and back to none, so each stage needs
// the one before it to have succeeded.
TEST_P(SettingsScreensTest, AMasterPasswordIsDefinedChangedAndRemovedEachBehindTheOwnersProof)
{
    auto vault = openVault(QStringLiteral("Later"));
    ASSERT_FALSE(vault->hasPassword());
    auto* screen = openPasswordSettings();
    ASSERT_NE(screen, nullptr);
    // Without a password: the explanation and the definition only.
    EXPECT_TRUE(showsText(screen, texts().perso_password_explanation()));
    EXPECT_TRUE(buttonNames(screen).contains(texts().define_a_master_password()));
    EXPECT_FALSE(buttonNames(screen).contains(texts().edit_master_password()));
    EXPECT_FALSE(buttonNames(screen).contains(texts().remove_password_locking()));
    EXPECT_FALSE(showsText(screen, texts().forgotten_password_heading()));
    shot(QStringLiteral("78_vault_password_none"));

    // Defining needs no proof: the vault had none.
    key(Qt::Key_Return);
    // No tabTo came before that Return, so the page must have opened ready to define a password.
    chooseMasterPassword(QStringLiteral("First-pass-4291!"));
    // The same page object is expected back, which means it has to change its buttons in place
    // rather than be built again.
    ASSERT_EQ(waitForScreen<VaultPasswordScreen>(), screen);
    ASSERT_TRUE(waitFor([&] { return vault->hasPassword() && !root()->isLoaderShown(); }));
    ASSERT_NE(shownButton(screen, texts().edit_master_password()), nullptr);
    EXPECT_NE(shownButton(screen, texts().remove_password_locking()), nullptr);
    EXPECT_TRUE(showsText(screen, texts().forgotten_password_heading()));
    EXPECT_TRUE(showsText(screen, texts().no_trusted_contact_yet()));
    shot(QStringLiteral("79_vault_password_set"));

    // Changing: a wrong password keeps the dialog open; the right one leads to the new password.
    tabTo(shownButton(screen, texts().edit_master_password()));
    key(Qt::Key_Return);
    typeInPasswordDialog(QStringLiteral("wrong"));
    auto* dialog = waitForDialog<PasswordDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return showsText(dialog, texts().wrong_password()); }));
    shot(QStringLiteral("80_vault_password_proof"));
    // Anything left of the first try would mix with the second, as in "wrongFirst-pass-4291!".
    qobject_cast<QLineEdit*>(focused())->clear();
    typeInPasswordDialog(QStringLiteral("First-pass-4291!"));
    chooseMasterPassword(QStringLiteral("Second-pass-8813!"));
    ASSERT_EQ(waitForScreen<VaultPasswordScreen>(), screen);
    // hasPassword() was already true before the change, so only checking the new password shows
    // that it took effect.
    ASSERT_TRUE(
        waitFor([&] { return vault->checkPassword(QStringLiteral("Second-pass-8813!")) && !root()->isLoaderShown(); }));

    // Removing: declining the warning, then giving up at the proof, change nothing.
    tabTo(shownButton(screen, texts().remove_password_locking()));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_TRUE(showsText(root()->topDialog(), texts().remove_password_message()));
    shot(QStringLiteral("81_remove_password_warning"));
    // The first way out is at the warning, before any password is asked for; the second, below, is
    // Escape at the password dialog.
    click(button(root()->topDialog(), texts().dialog_cancel()));
    ASSERT_TRUE(dialogGone());
    tabTo(shownButton(screen, texts().remove_password_locking()));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    click(button(root()->topDialog(), texts().dialog_continue()));
    ASSERT_NE(waitForDialog<PasswordDialog>(), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(dialogGone());
    // Checked after both ways out, so neither may have removed or altered the password.
    EXPECT_TRUE(vault->checkPassword(QStringLiteral("Second-pass-8813!")));

    // Then confirmed and proved: the password is gone and the screen offers to define one again.
    root()->toasts()->clear();
    tabTo(shownButton(screen, texts().remove_password_locking()));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    click(button(root()->topDialog(), texts().dialog_continue()));
    // The current password is the second one by now; the first would be refused.
    typeInPasswordDialog(QStringLiteral("Second-pass-8813!"));
    ASSERT_TRUE(waitFor([&] { return !vault->hasPassword(); }));
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().password_removed()); }));
    EXPECT_NE(shownButton(screen, texts().define_a_master_password()), nullptr);
}

TEST_P(SettingsScreensTest, TheVaultSettingsOfferTenDelaysInOrderAndTheChosenOneLocksTheHiddenVault)
{
    // Installed before the application starts; it lets the test pass five minutes later on without
    // waiting them out.
    auto clock = ManualTimeSource::install();
    auto vault = openVault(QStringLiteral("Perso"));
    auto* settings = openVaultSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(showsText(settings, texts().vault_settings_page_vault_settings(QStringLiteral("Perso"))));
    const QStringList rows = buttonNames(settings);
    for (const QString& row :
         {texts().vault_password_and_biometry(), texts().rename_vault(), texts().export_data(),
          texts().delete_vault_on_device(), texts().filling_in_browsers(), texts().contact_support(),
          texts().release_notes(), texts().privacy_policy(), texts().terms_of_use()}) {
        EXPECT_TRUE(rows.contains(row)) << row.toStdString();
    }
    // Screenshot protection cannot exist here: the row says so and offers no switch.
    EXPECT_TRUE(showsText(settings, texts().screenshots_not_protectable()));
    EXPECT_FALSE(rows.contains(texts().prevent_screenshots()));
    shot(QStringLiteral("76_vault_settings"));

    QComboBox* delay = settings->autolockDelayBox();
    QStringList labels;
    for (int i = 0; i < delay->count(); ++i) {
        labels << delay->itemText(i);
    }
    // The order matters as well as the labels, because the arrow keys below count on it.
    EXPECT_EQ(labels, (QStringList{"0s", "30s", "1min", "5min", "15min", "30min", "1h", "3h", "6h", "12h"}));
    EXPECT_EQ(delay->currentText(), QStringLiteral("30min")); // a new vault's delay

    // Chosen with the keyboard: from 30min up two steps is 5min.
    tabTo(delay);
    // Each press moves one entry up: 30min is at index 5, the first press gives 15min (4), the
    // second 5min (3).
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    // The notifier counts in seconds: 5 x 60 = 300.
    ASSERT_TRUE(waitFor([] { return autolockDelayNotifier().value() == 300; }));
    EXPECT_EQ(delay->currentText(), QStringLiteral("5min"));
    // It is the vault's stored delay, read again when the vault opens.
    autolockDelayNotifier().setValue(1800);
    // The 1800 just set is in the shared value only. Getting 300 back shows that the choice was
    // kept with the vault and not merely held in memory.
    await(storyInitAutolockDelay());
    EXPECT_EQ(autolockDelayNotifier().value(), 300);
    // The box was not touched again, so it has to follow the notifier.
    EXPECT_EQ(delay->currentText(), QStringLiteral("5min"));

    // Back on the vault screen, the window minimised: five minutes later the vault is locked.
    navigator()->pop();
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    window->setWindowState(Qt::WindowMinimized);
    // The clock moves only once the application counts as hidden; time advanced earlier might not
    // belong to the delay.
    ASSERT_TRUE(waitFor([] { return !isAppVisibleNotifier().value(); }));
    // 299 s and then 1 s test both sides of the 300 s limit: still open just before it, locked
    // when it is reached.
    clock->advance(299s);
    EXPECT_TRUE(vault->isUnlocked());
    clock->advance(1s);
    EXPECT_TRUE(waitFor([&] { return !vault->isUnlocked(); }));
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
}

TEST_P(SettingsScreensTest, RenamingRefusesATakenNameAndChangesTheTitle)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    waitForScreen<VaultListScreen>();
    // Locked on purpose: its name must count as taken even while it is not open.
    createPersonalVault(QStringLiteral("Other"))->lock();
    createPersonalVault(QStringLiteral("Home"));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* settings = openVaultSettings();
    ASSERT_NE(settings, nullptr);

    // Cancelled, or saved unchanged: nothing happens.
    const auto openRename = [&] {
        tabTo(button(settings, texts().rename_vault()));
        key(Qt::Key_Return);
        // The caller asserts on this result, so no key is sent to the page behind when the dialog
        // fails to open.
        return waitFor([&] { return root()->topDialog() != nullptr; });
    };
    ASSERT_TRUE(openRename());
    key(Qt::Key_Escape);
    ASSERT_TRUE(dialogGone());
    ASSERT_TRUE(openRename());
    // The field still holds the current name, so Return saves "Home" over "Home"; the dialog
    // closes and no toast may appear.
    key(Qt::Key_Return);
    ASSERT_TRUE(dialogGone());
    EXPECT_TRUE(toasts().isEmpty());

    // A name another vault uses is refused in the dialog.
    ASSERT_TRUE(openRename());
    // The dialog opens with the focus in its name field, so the focused widget is that field.
    auto* field = qobject_cast<QLineEdit*>(focused());
    ASSERT_NE(field, nullptr);
    // Without the selection the typed text would be added to the current name instead of replacing
    // it.
    field->selectAll();
    typeText(QStringLiteral("Other"));
    key(Qt::Key_Return);
    EXPECT_TRUE(showsText(root()->topDialog(), texts().vault_name_taken(QStringLiteral("Other"))));
    shot(QStringLiteral("77_rename_vault_taken"));

    // The refusal left the dialog open, so the same field is still there to take another name.
    field->selectAll();
    typeText(QStringLiteral("Maison"));
    key(Qt::Key_Return);
    ASSERT_TRUE(dialogGone());
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().vault_edited()); }));
    // The settings page was open all along; its title must change without the page being opened
    // again.
    EXPECT_TRUE(waitFor(
        [&] { return showsText(settings, texts().vault_settings_page_vault_settings(QStringLiteral("Maison"))); }));
    EXPECT_EQ(currentVaultNameState().value(), QStringLiteral("Maison"));
}

// The setting is read from one shared state, so the test switches between two vaults to see that
// state follow the open one.
TEST_P(SettingsScreensTest, TheSecureClipboardSettingBelongsToItsVaultAndIsLoadedWhenTheVaultOpens)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    waitForScreen<VaultListScreen>();
    auto relaxed = createPersonalVault(QStringLiteral("Relaxed"));
    navigator()->navigateTo(std::make_unique<VaultScreen>());
    auto* settings = openVaultSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->secureClipboardSwitch()->isChecked());
    tabTo(settings->secureClipboardSwitch());
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return !SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value(); }));
    EXPECT_FALSE(settings->secureClipboardSwitch()->isChecked());
    // Leaves the vault's screens before it is locked, which also ends the use of `settings` until
    // it is fetched again.
    navigator()->popToRoot();
    relaxed->lock();

    // Another vault opens with its own (default) setting...
    auto strict = createPersonalVault(QStringLiteral("Strict"));
    // The shared state still holds the false of "Relaxed" until the new vault's own setting is
    // loaded, hence the wait.
    ASSERT_TRUE(waitFor([] { return SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value(); }));
    strict->lock();

    // ...and the first one, unlocked again, brings its own back.
    click(button(navigator()->top(), QStringLiteral("Relaxed")));
    // This vault was given no password, so pressing its name opens it with no dialog in between.
    ASSERT_NE(waitForScreen<VaultScreen>(), nullptr);
    EXPECT_TRUE(waitFor([] { return !SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value(); }));
    settings = openVaultSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->secureClipboardSwitch()->isChecked());
}

TEST_P(SettingsScreensTest, AnExportOfAVaultWithAPasswordWaitsForItAndSaysWhereTheFileWent)
{
    auto vault = openVault(QStringLiteral("Test"));
    // Set directly on the vault: the password page has its own test, and here only its effect on
    // the export matters.
    await(vault->registerPassword(QStringLiteral("Export-pass-5521!")));
    vault->addEvent(InternetAccountCreationEvent{.elId = QStringLiteral("1_0"),
                                                 .name = QStringLiteral("Bank"),
                                                 .urls = {QStringLiteral("https://bank.example")},
                                                 .login = QStringLiteral("me"),
                                                 .pwd = QStringLiteral("pw"),
                                                 .parentID = QStringLiteral("0_0"),
                                                 .date = DateTime::now()});
    // Must follow addEvent, so that the refreshed state includes the account when the export is
    // asked for.
    await(vault->launchDeviceSynchroThenRefreshState());
    // The folder and what was exported into it are deleted when this object goes out of scope.
    QTemporaryDir files;
    auto dialogs = std::make_shared<ScriptedFileDialogs>();
    // The scripted dialog gives this path in place of a person's choice, and the checks below look
    // for the file there.
    dialogs->answer = QDir(files.path()).filePath(QStringLiteral("mine.csv"));
    FileDialogs::install(dialogs);
    auto* settings = openVaultSettings();
    ASSERT_NE(settings, nullptr);
    // Clears earlier toasts, since the abandoned export is expected to leave none.
    root()->toasts()->clear();

    // Stops once CSV is chosen and leaves the password dialog to the caller, which gives up the
    // first time and answers the second.
    const auto chooseCsv = [&] {
        tabTo(button(settings, texts().export_data()));
        key(Qt::Key_Return);
        auto* formats = waitForDialog<ExportFormatDialog>();
        ASSERT_NE(formats, nullptr);
        EXPECT_TRUE(showsText(formats, iconText(Icon::lock) + QStringLiteral("  ") + texts().export_needs_password()));
        shot(QStringLiteral("82_export_needs_password"));
        click(button(formats, QStringLiteral("CSV ") + texts().export_excel_note()));
    };
    // Giving up at the password: no file is asked for or written.
    chooseCsv();
    ASSERT_NE(waitForDialog<PasswordDialog>(), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(dialogGone());
    // A count of zero shows that the password comes before the file dialog, not after it.
    EXPECT_EQ(dialogs->saves, 0);
    EXPECT_FALSE(QFile::exists(*dialogs->answer));
    EXPECT_TRUE(toasts().isEmpty());

    // With it: the file, and where it went.
    chooseCsv();
    typeInPasswordDialog(QStringLiteral("Export-pass-5521!"));
    // Exactly one save: the abandoned attempt added nothing. With the loader gone, the file can be
    // looked for.
    ASSERT_TRUE(waitFor([&] { return dialogs->saves == 1 && !root()->isLoaderShown(); }));
    EXPECT_TRUE(QFile::exists(*dialogs->answer));
    // Qt paths use "/", while the toast shows the platform's own separators, so the expected path
    // is converted first. If this fails, the toasts seen are printed.
    EXPECT_TRUE(waitFor([&] {
        return toasts().contains(texts().export_written(QDir::toNativeSeparators(*dialogs->answer)));
    })) << toasts().join(',').toStdString();
}

TEST_P(SettingsScreensTest, TheGlobalSettingsAreReachedFromTheVaultList)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    auto* list = waitForScreen<VaultListScreen>();
    ASSERT_NE(list, nullptr);
    auto* access = button(list, texts().access_global_settings());
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->toolTip(), texts().access_global_settings());
    tabTo(access);
    key(Qt::Key_Return);
    auto* settings = waitForScreen<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    // The page must open with the focus on its first row, so that the keyboard can be used at
    // once.
    EXPECT_EQ(focused(), button(settings, texts().filling_in_browsers()));
    EXPECT_TRUE(showsText(settings, texts().screenshots_not_protectable()));
    EXPECT_TRUE(showsText(settings, texts().version_line(QApplication::applicationVersion())));
    shot(QStringLiteral("75_global_settings"));
    // The legal documents open inside the application.
    click(button(settings, texts().privacy_policy()));
    EXPECT_NE(waitForScreen<PdfViewScreen>(), nullptr);
    key(Qt::Key_Escape);
    // Escape goes back one screen at a time: from the document to the same settings page, then
    // from there to the vault list.
    ASSERT_EQ(waitForScreen<SettingsScreen>(), settings);
    key(Qt::Key_Escape);
    EXPECT_NE(waitForScreen<VaultListScreen>(), nullptr);
}

// A settings row pressed where no window shows screens (the view built on its own) drops the
// screen it would open, instead of leaving it alive as a hidden window that nobody deletes.
TEST_F(GuiTest, ASettingsRowWithoutAWindowLeavesNoScreenBehind)
{
    // Looks through every widget of the application, because a screen left without a parent would
    // not be found among any other widget's children.
    const auto liveListScreens = [] {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
            return qobject_cast<BrowserExtensionListScreen*>(widget) != nullptr;
        });
    };
    // Built alone on the stack, with no application window around it to take the screen that its
    // row opens.
    GlobalSettingsView view;
    view.firstRow()->click();
    // deleteLater() only posts an event, and no event loop runs here; sending those events now
    // lets the deletion happen before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(liveListScreens(), 0);
}

// The six TEST_P tests run once per language, twelve runs in all, each passing its string to
// QLocale; the TEST_F above runs once.
INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreensTest, ::testing::Values("en", "fr_FR"));

} // namespace
} // namespace vornalis::test
