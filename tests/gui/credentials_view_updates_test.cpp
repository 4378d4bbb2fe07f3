// How the credentials tab follows what changes, in English and in French: one new list of rows per
// change of the search, the filter, the folded folders or the vault, given to the list as the rows removed and inserted
// (the keyboard stays on its row) rather than as a new list; and the strength bar over the list
// only while the list holds an account with a password.
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/folded_folders.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/external_models/vornalis_event.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/kit/current_row.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

namespace vornalis::test {
namespace {

class CredentialsViewUpdatesTest : public ClipboardGuiTest {
protected:
    // A vault holding the account Mail (with a password), the secure code Door and the folder Work
    // with the account Intranet; its credentials tab shown.
    void openVault()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        vault = createVaultThroughStory();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        auto* screen = waitForScreen<VaultScreen>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        work = vault->nextElementID();
        vault->addEvent(FolderCreationEvent{.elId = work, .name = QStringLiteral("Work"), .parentID = kRootFolderId});
        vault->addEvent(InternetAccountCreationEvent{.elId = vault->nextElementID(),
                                                     .name = QStringLiteral("Intranet"),
                                                     .login = QStringLiteral("me"),
                                                     .pwd = QStringLiteral("t7#Lk9!qPz2@"),
                                                     .parentID = work,
                                                     .date = DateTime::now()});
        mail = vault->nextElementID();
        vault->addEvent(InternetAccountCreationEvent{.elId = mail,
                                                     .name = QStringLiteral("Mail"),
                                                     .login = QStringLiteral("me"),
                                                     .pwd = QStringLiteral("secret"),
                                                     .parentID = kRootFolderId,
                                                     .date = DateTime::now()});
        door = vault->nextElementID();
        vault->addEvent(SecureCodeCreationEvent{
            .elId = door, .name = QStringLiteral("Door"), .code = QStringLiteral("1234"), .parentID = kRootFolderId});
        await(vault->launchDeviceSynchroThenRefreshState());
        credentials = credentialsOf(screen);
        ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }));
    }
    QLabel* noMatchLabel() const
    {
        for (auto* label : credentials->findChildren<QLabel*>()) {
            if (label->text() == texts().no_match()) {
                return label;
            }
        }
        return nullptr;
    }
    QWidget* strengthBar() const { return credentials->findChild<ShieldStatistics*>(); }

    std::shared_ptr<PersoVaultOrchestrator> vault;
    CredentialsView* credentials = nullptr;
    QString work;
    QString mail;
    QString door;
};

TEST_P(CredentialsViewUpdatesTest, EachChangeOfTheSearchTheFilterOrTheVaultGivesTheListOneNewListOfRows)
{
    openVault();
    CredentialListModel* model = credentials->model();
    QSignalSpy updates(model, &CredentialListModel::rowsUpdated);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    const struct {
        const char* change;
        std::function<void()> make;
        int rows;
    } changes[] = {
        {"a search", [] { setSearch(QStringLiteral("a")); }, 3}, // Mail, Work, Intranet
        {"a longer search", [] { setSearch(QStringLiteral("ai")); }, 1}, // Mail
        {"the search emptied", [] { setSearch(QString()); }, 4},
        {"a filter", [] { setFilter({.showSecureCodes = true}); }, 2}, // Door, Work
        {"the filter reset", [] { resetFilter(); }, 4},
        {"a saved change of the vault", [this] { await(vault->createFolder(QStringLiteral("Home"), kRootFolderId)); },
         5},
        {"a folder folded", [this] { FoldedFolders::switchFolderState(work); }, 4}, // Intranet hidden
        {"the folder unfolded", [this] { FoldedFolders::switchFolderState(work); }, 5},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        updates.clear();
        change.make();
        QApplication::processEvents();
        EXPECT_EQ(updates.size(), 1);
        EXPECT_EQ(model->rowCount(), change.rows);
    }
    EXPECT_EQ(resets.size(), 0) << "a few rows come and go: the list keeps the others";

    // Typed in the search field: one new list once the typing pauses.
    updates.clear();
    credentials->searchField()->setFocus();
    typeText(QStringLiteral("door"));
    ASSERT_TRUE(waitFor([&] { return model->rowCount() == 1; }));
    QTest::qWait(CredentialsView::kSearchDelayMs * 2);
    EXPECT_EQ(updates.size(), 1);
}

TEST_P(CredentialsViewUpdatesTest, TheKeyboardStaysOnItsRowWhileASearchTakesOtherRowsAway)
{
    openVault();
    QListView* list = credentials->list();
    CredentialListModel* model = credentials->model();
    const int mailRow = model->rowOf(mail);
    ASSERT_GE(mailRow, 0);
    list->setCurrentIndex(model->index(mailRow));
    const QPersistentModelIndex current = list->currentIndex();

    setSearch(QStringLiteral("a")); // Door goes
    QApplication::processEvents();
    EXPECT_TRUE(current.isValid()) << "the row was kept, not made again";
    EXPECT_EQ(model->rowOf(door), -1);
    // The keyboard is in the search field: the list keeps the row to come back to.
    ASSERT_TRUE(keyboardRow(list).isValid());
    EXPECT_EQ(model->rowAt(keyboardRow(list).row())->element->id, mail);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(model->rowAt(list->currentIndex().row())->element->id, mail);
}

TEST_P(CredentialsViewUpdatesTest, TheStrengthBarShowsOnlyOverAListHoldingAPassword)
{
    openVault();
    const struct {
        const char* search;
        bool noMatch;
        bool bar;
    } searches[] = {
        {"", false, true},      {"zzz", true, false}, // "No element matches your search"
        {"door", false, false}, // a secure code alone: nothing to rate
        {"mail", false, true},  {"", false, true},
    };
    for (const auto& step : searches) {
        SCOPED_TRACE(step.search);
        setSearch(QString::fromLatin1(step.search));
        QApplication::processEvents();
        ASSERT_NE(noMatchLabel(), nullptr);
        EXPECT_EQ(noMatchLabel()->isVisible(), step.noMatch);
        EXPECT_EQ(strengthBar()->isVisible(), step.bar);
        if (step.noMatch) {
            shot(QStringLiteral("17_credentials_no_match"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CredentialsViewUpdatesTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
