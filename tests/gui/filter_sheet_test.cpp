// The advanced search and filter dialog, in English and in French: each tick changes the filter at
// once, the boxes follow the filter's rules (sharing states exclusive, kinds exclusive, password
// ratings implying internet accounts, search fields independent), "Reset" shows only while the
// filter differs from the defaults, and the list behind follows while the dialog is open.
#include "gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/stories/perso_vault/create_perso_vault_story.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/filter_sheet.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace vornalis::test {
namespace {

// The boxes in the dialog's order.
enum FilterBox {
    boxHideRoot,
    boxNotShared,
    boxShared,
    boxInternetAccounts,
    boxWeak,
    boxVeryWeak,
    boxSecretCodes,
    boxLogins,
    boxNotes,
    boxFolderTitles,
    boxCredentialTitles,
    boxUrlDomains,
    boxCount
};

// The ticked boxes, as a string of 12 "x" (ticked) and "." (unticked).
QString tickedBoxes(CredentialFilters* dialog)
{
    QString out;
    for (QCheckBox* box : dialog->checkBoxes()) {
        out += box->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
    }
    return out;
}

// A click on the box itself (its text is narrower than the row).
void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

const QString kDefaultBoxes = QStringLiteral(".........xxx");

class FilterSheetTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    // A vault "Test" holding one account with a weak password and one secure code; its screen shown.
    void openVault()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        auto orchestrator = createPersonalVault(QStringLiteral("Test"));
        orchestrator->lock();
        click(button(navigator()->top(), QStringLiteral("Test")));
        screen = waitForScreen<VaultScreen>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        orchestrator->addEvent(InternetAccountCreationEvent{.elId = QStringLiteral("2_0"),
                                                            .name = QStringLiteral("Bank"),
                                                            .urls = {QStringLiteral("https://bank.example")},
                                                            .login = QStringLiteral("me"),
                                                            .pwd = QStringLiteral("a"),
                                                            .parentID = kRootFolderId,
                                                            .date = DateTime::now()});
        orchestrator->addEvent(SecureCodeCreationEvent{.elId = QStringLiteral("3_0"),
                                                       .name = QStringLiteral("Door"),
                                                       .code = QStringLiteral("1234"),
                                                       .parentID = kRootFolderId});
        await(orchestrator->launchDeviceSynchroThenRefreshState());
        ASSERT_TRUE(waitFor([&] { return credentialsOf(screen)->model()->rowCount() == 2; }));
    }

    VaultScreen* screen = nullptr;
};

TEST_P(FilterSheetTest, TheBoxesFollowTheFilterRules)
{
    openVault();
    const AppLocalizations& t = texts();
    auto* filterButton = screen->findChild<QToolButton*>(QStringLiteral("filterButton"));
    ASSERT_NE(filterButton, nullptr);
    EXPECT_EQ(filterButton->accessibleName(), t.filters_title());
    // By keyboard: Tab from the search field to the button, Space.
    credentialsOf(screen)->searchField()->setFocus();
    tabTo(filterButton);
    key(Qt::Key_Space);
    auto* dialog = waitForDialog<CredentialFilters>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(tickedBoxes(dialog), kDefaultBoxes);
    EXPECT_FALSE(dialog->resetButton()->isVisible());
    // The rating boxes count the vault's accounts: "weak" means rated medium, "very weak" rated weak.
    EXPECT_EQ(dialog->checkBoxes()[boxWeak]->text(), t.filter_weak_passwords(QStringLiteral("0")));
    EXPECT_EQ(dialog->checkBoxes()[boxVeryWeak]->text(), t.filter_very_weak_passwords(QStringLiteral("1")));
    shot(QStringLiteral("37_filter_sheet"));

    struct Case {
        const char* what;
        QList<FilterBox> clicks; // from the default filter, in order
        QString expected;
    };
    const QList<Case> cases = {
        {"the sharing states exclude each other", {boxNotShared, boxShared}, QStringLiteral("..x......xxx")},
        {"a rating box ticks internet accounts and unticks secret codes",
         {boxSecretCodes, boxWeak},
         QStringLiteral("...xx....xxx")},
        {"ticking internet accounts unticks secret codes",
         {boxSecretCodes, boxInternetAccounts},
         QStringLiteral("...x.....xxx")},
        {"the two rating boxes go together", {boxWeak, boxVeryWeak}, QStringLiteral("...xxx...xxx")},
        {"unticking internet accounts unticks both ratings",
         {boxWeak, boxVeryWeak, boxInternetAccounts},
         QStringLiteral(".........xxx")},
        {"ticking secret codes unticks internet accounts and both ratings",
         {boxWeak, boxVeryWeak, boxSecretCodes},
         QStringLiteral("......x..xxx")},
        {"search fields are independent of the kinds",
         {boxSecretCodes, boxNotes, boxLogins, boxInternetAccounts},
         QStringLiteral("...x...xxxxx")},
        {"a search field alone is a filter", {boxUrlDomains}, QStringLiteral(".........xx.")},
        {"hiding the root folder's items", {boxHideRoot, boxShared}, QStringLiteral("x.x......xxx")},
    };
    for (const Case& c : cases) {
        resetFilter();
        ASSERT_EQ(tickedBoxes(dialog), kDefaultBoxes) << c.what;
        for (FilterBox box : c.clicks) {
            clickBox(dialog->checkBoxes()[box]);
        }
        EXPECT_EQ(tickedBoxes(dialog), c.expected) << c.what;
        EXPECT_EQ(dialog->resetButton()->isVisible(), c.expected != kDefaultBoxes) << c.what;
    }

    // The list behind follows at once: secret codes only leaves the code.
    resetFilter();
    clickBox(dialog->checkBoxes()[boxSecretCodes]);
    ASSERT_TRUE(waitFor([&] { return credentialsOf(screen)->model()->rowCount() == 1; }));
    EXPECT_EQ(credentialsOf(screen)->model()->index(0).data().toString(), QStringLiteral("Door"));
    shot(QStringLiteral("38_filter_sheet_set"));

    // Space on a focused box ticks it as a click does; "Reset" brings the defaults back.
    dialog->checkBoxes()[boxNotes]->setFocus();
    key(Qt::Key_Space);
    EXPECT_TRUE(dialog->checkBoxes()[boxNotes]->isChecked());
    click(dialog->resetButton());
    EXPECT_EQ(tickedBoxes(dialog), kDefaultBoxes);
    EXPECT_FALSE(dialog->resetButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return credentialsOf(screen)->model()->rowCount() == 2; }));

    // "OK" only closes the dialog.
    clickBox(dialog->checkBoxes()[boxShared]);
    click(dialog->okButton());
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_TRUE(credentialFilterState().value()->showSharedItems);
    EXPECT_TRUE(reporter->reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, FilterSheetTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
