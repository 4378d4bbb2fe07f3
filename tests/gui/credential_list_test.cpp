// The credentials list where a credential is read, in English and in French: a tap or Return on a
// credential's header unfolds its cards in place (one credential at a time), the keyboard walks
// from the rows to the cards' buttons, a search that leaves one credential shows it unfolded with
// its folders open, and the unfolded credential is forgotten once the list leaves the tab.
#include "clipboard_gui_fixture.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/credential_views/folded_folders.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/credentials/internet_account_screens.h"
#include "gui/credentials/internet_account_tile.h"
#include "gui/credentials/secure_code_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QWheelEvent>

namespace vornalis::test {
namespace {

// The vault's elements, by identifier.
const QString kWork = QStringLiteral("1_0");
const QString kMail = QStringLiteral("2_0");
const QString kDoor = QStringLiteral("3_0");
const QString kIntranet = QStringLiteral("4_0");
const QString kShop = QStringLiteral("5_0");

// Whether the accessibility tree under `from` holds `target`.
bool inAccessibleTree(QAccessibleInterface* from, const QObject* target, int depth = 0)
{
    if (!from || depth > 40) {
        return false;
    }
    if (from->object() == target) {
        return true;
    }
    for (int i = 0; i < from->childCount(); ++i) {
        if (inAccessibleTree(from->child(i), target, depth + 1)) {
            return true;
        }
    }
    return false;
}

class CredentialListTest : public ClipboardGuiTest {
protected:
    // A vault "Test" holding, at the top level, the secure code Door, the account Mail and the
    // connector account Shop, and the folder Work with the account Intranet; its screen shown.
    void openVault()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        orchestrator = createVaultThroughStory();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        screen = waitForScreen<VaultScreen>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        orchestrator->addEvent(
            FolderCreationEvent{.elId = kWork, .name = QStringLiteral("Work"), .parentID = kRootFolderId});
        orchestrator->addEvent(account(kIntranet, QStringLiteral("Intranet"), kWork));
        orchestrator->addEvent(account(kMail, QStringLiteral("Mail"), kRootFolderId));
        orchestrator->addEvent(SecureCodeCreationEvent{.elId = kDoor,
                                                       .name = QStringLiteral("Door"),
                                                       .code = QStringLiteral("1234"),
                                                       .parentID = kRootFolderId,
                                                       .note = QStringLiteral("Back door")});
        orchestrator->addEvent(ConnectorAccountCreationEvent{.elId = kShop,
                                                             .name = QStringLiteral("Shop"),
                                                             .url = QStringLiteral("https://shop.example/partner"),
                                                             .login = QStringLiteral("user-1"),
                                                             .pwd = QStringLiteral("pw"),
                                                             .parentID = kRootFolderId,
                                                             .date = DateTime::now()});
        await(orchestrator->launchDeviceSynchroThenRefreshState());
        credentials = credentialsOf(screen);
        ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 5; }));
    }

    static VornalisEvent account(const QString& id, const QString& name, const QString& parent)
    {
        return InternetAccountCreationEvent{.elId = id,
                                            .name = name,
                                            .urls = {QStringLiteral("https://example.com")},
                                            .login = QStringLiteral("me@example.com"),
                                            .pwd = QStringLiteral("t7#Lk9!qPz2@"),
                                            .parentID = parent,
                                            .date = DateTime::now()};
    }

    int rowOf(const QString& id) const
    {
        const int row = credentials->model()->rowOf(id);
        EXPECT_GE(row, 0) << "no row " << id.toStdString();
        return row;
    }
    QRect rowRect(const QString& id) const
    {
        QCoreApplication::processEvents(); // the delayed layout of the rows
        return credentials->list()->visualRect(credentials->model()->index(rowOf(id)));
    }
    // A click on the middle of the row's header, clear of its buttons.
    void tapHeader(const QString& id)
    {
        const QRect rect = rowRect(id);
        QTest::mouseClick(credentials->list()->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + 120, rect.top() + CredentialRowDelegate::kRowHeight / 2));
        QCoreApplication::processEvents();
    }
    // The cards of the unfolded credential stand inside its row, under its header, in view.
    void expectCardsUnder(const QString& id)
    {
        QWidget* cards = credentials->expandedContent();
        ASSERT_NE(cards, nullptr);
        const QRect row = rowRect(id);
        EXPECT_TRUE(cards->isVisible());
        EXPECT_GT(row.height(), CredentialRowDelegate::kRowHeight);
        EXPECT_GE(cards->geometry().top(), row.top() + CredentialRowDelegate::kRowHeight - 8);
        EXPECT_TRUE(row.contains(cards->geometry())) << "the row holds its cards";
        EXPECT_GE(cards->height(), cards->minimumSizeHint().height()) << "the cards are not squeezed";
        EXPECT_LE(cards->geometry().right(), credentials->list()->viewport()->width());
    }

    std::shared_ptr<PersoVaultOrchestrator> orchestrator;
    VaultScreen* screen = nullptr;
    CredentialsView* credentials = nullptr;
};

TEST_P(CredentialListTest, ATapUnfoldsOneCredentialInPlaceAndASecondTapFoldsIt)
{
    openVault();
    const AppLocalizations& t = texts();

    // The account unfolds in the list: no screen opens, its cards stand under its header.
    tapHeader(kMail);
    EXPECT_EQ(navigator()->top(), screen);
    auto* mail = qobject_cast<InternetAccountTileContent*>(credentials->expandedContent());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->account().name, QStringLiteral("Mail"));
    expectCardsUnder(kMail);
    ASSERT_NE(mail->passwordCard(), nullptr);
    EXPECT_EQ(mail->passwordCard()->valueLabel()->text(), QStringLiteral("************"));
    EXPECT_TRUE(showsText(mail, QStringLiteral("me@example.com")));
    EXPECT_TRUE(inAccessibleTree(QAccessible::queryAccessibleInterface(window.get()),
                                 button(mail->passwordCard(), t.copy_label(t.password_label()))))
        << "assistive technologies reach the cards' buttons";
    EXPECT_EQ(credentials->model()->index(rowOf(kMail)).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Mail, ") + t.credential_unfolded());

    // Another credential: the account folds back to a plain row.
    tapHeader(kDoor);
    auto* door = qobject_cast<SecureCodeTileContent*>(credentials->expandedContent());
    ASSERT_NE(door, nullptr);
    expectCardsUnder(kDoor);
    EXPECT_EQ(rowRect(kMail).height(), CredentialRowDelegate::kRowHeight);
    EXPECT_TRUE(waitFor([&] { return mail == nullptr || !mail->isVisible(); }));
    EXPECT_NE(door->noteCard(), nullptr);

    // A click on the cards acts on them and leaves the tile unfolded; a second tap on the header
    // folds it.
    click(door->eyeButton());
    EXPECT_FALSE(door->isCodeHidden());
    EXPECT_EQ(credentials->expandedContent(), door);
    tapHeader(kDoor);
    EXPECT_EQ(credentials->expandedContent(), nullptr);
    EXPECT_EQ(rowRect(kDoor).height(), CredentialRowDelegate::kRowHeight);
    EXPECT_EQ(credentials->model()->index(rowOf(kDoor)).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Door, ") + t.credential_folded());
    EXPECT_EQ(navigator()->top(), screen);

    // The wheel over the cards scrolls the list, as over any row.
    tapHeader(kMail);
    mail = qobject_cast<InternetAccountTileContent*>(credentials->expandedContent());
    ASSERT_NE(mail, nullptr);
    window->resize(800, 450);
    QTest::qWait(30);
    QScrollBar* bar = credentials->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // Passed up from the cards as the system's wheel events are, to the layer that holds them.
    QWidget* layer = mail->parentWidget();
    const QPointF inside = mail->passwordCard()->valueLabel()->mapTo(layer, QPointF(4, 4));
    QWheelEvent wheel(inside, layer->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(layer, &wheel);
    EXPECT_GT(bar->value(), 0);
    expectCardsUnder(kMail);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_P(CredentialListTest, TheKeyboardMovesBetweenRowsUnfoldsWithReturnAndTabsThroughTheCards)
{
    openVault();
    const AppLocalizations& t = texts();
    QListView* list = credentials->list();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(credentials->model()->index(rowOf(kDoor)));

    // Down twice: Door, Mail, Shop; Return unfolds Shop, Tab reaches its connect button, then the
    // search bar.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), rowOf(kShop));
    key(Qt::Key_Return);
    auto* shop = qobject_cast<ConnectorAccountTile*>(credentials->expandedContent());
    ASSERT_NE(shop, nullptr);
    expectCardsUnder(kShop);
    EXPECT_EQ(shop->card()->valueLabel()->text(), QStringLiteral("https://shop.example/partner"));
    EXPECT_EQ(focused(), list);
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), shop->connectButton());
    EXPECT_EQ(shop->connectButton()->accessibleName(), t.connector_connect());
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), credentials->searchField());

    // Up to Mail, Return: Mail unfolds and Shop folds; Tab walks through every button of the
    // cards in the order they stand, then leaves them for the search bar.
    list->setFocus(Qt::BacktabFocusReason);
    key(Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), rowOf(kMail));
    key(Qt::Key_Return);
    auto* mail = qobject_cast<InternetAccountTileContent*>(credentials->expandedContent());
    ASSERT_NE(mail, nullptr);
    QList<QWidget*> buttons;
    for (QAbstractButton* candidate : mail->findChildren<QAbstractButton*>()) {
        if (candidate->isVisibleTo(mail) && candidate->focusPolicy() & Qt::TabFocus) {
            buttons.append(candidate);
        }
    }
    ASSERT_GE(buttons.size(), 5) << "the copy, eye, history, open and copy buttons";
    QList<QWidget*> reached;
    for (int i = 0; i < buttons.size(); ++i) {
        key(Qt::Key_Tab);
        reached.append(focused());
        EXPECT_TRUE(mail->isAncestorOf(focused())) << "step " << i;
        const QRect button(focused()->mapToGlobal(QPoint(0, 0)), focused()->size());
        const QRect rows(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
        EXPECT_TRUE(rows.contains(button)) << "step " << i << ": scrolled into view";
    }
    EXPECT_EQ(QSet<QWidget*>(reached.begin(), reached.end()), QSet<QWidget*>(buttons.begin(), buttons.end()));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), credentials->searchField());

    // The password's copy button, reached with Tab and pressed with Space.
    list->setFocus(Qt::TabFocusReason);
    tabTo(button(mail->passwordCard(), t.copy_label(t.password_label())));
    key(Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return clipboardText() == QStringLiteral("t7#Lk9!qPz2@"); }));
    EXPECT_TRUE(toasts().contains(t.copied_to_clipboard(t.password_label())));

    // Return on the unfolded row folds it.
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list->currentIndex().row(), rowOf(kMail));
    key(Qt::Key_Return);
    EXPECT_EQ(credentials->expandedContent(), nullptr);
    EXPECT_EQ(focused(), list);
}

TEST_P(CredentialListTest, ASearchLeavingOneCredentialShowsItUnfoldedWithItsFoldersOpenAndIgnoresTaps)
{
    openVault();
    const AppLocalizations& t = texts();
    FoldedFolders::switchFolderState(kWork);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; })) << "Work folded";

    // Ctrl+F and a few letters: the account in its folder, its cards and copy buttons at once.
    credentials->list()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(focused(), credentials->searchField());
    typeText(QStringLiteral("intra"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2; }));
    const auto* work = credentials->model()->rowAt(0);
    EXPECT_EQ(work->element->name, QStringLiteral("Work"));
    EXPECT_FALSE(work->isFolded);
    auto* intranet = qobject_cast<InternetAccountTileContent*>(credentials->expandedContent());
    ASSERT_NE(intranet, nullptr);
    EXPECT_EQ(intranet->account().name, QStringLiteral("Intranet"));
    expectCardsUnder(kIntranet);
    QAbstractButton* copy = button(intranet->passwordCard(), t.copy_label(t.password_label()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_EQ(focused(), credentials->searchField());
    shot(QStringLiteral("11_search_one_result"));

    // Through a search that matches nothing and back: the cards show again.
    typeText(QStringLiteral("zz"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 0; }));
    EXPECT_EQ(credentials->expandedContent(), nullptr);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 2; }));
    intranet = qobject_cast<InternetAccountTileContent*>(credentials->expandedContent());
    ASSERT_NE(intranet, nullptr);
    expectCardsUnder(kIntranet);

    // Neither the credential nor its folder reacts to a tap or to Return.
    tapHeader(kIntranet);
    tapHeader(kWork);
    credentials->list()->setFocus(Qt::TabFocusReason);
    credentials->list()->setCurrentIndex(credentials->model()->index(rowOf(kIntranet)));
    key(Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(credentials->model()->rowCount(), 2);
    EXPECT_EQ(credentials->expandedContent(), intranet);
    EXPECT_TRUE(FoldedFolders::currentSet().contains(kWork)) << "the stored folding is left alone";

    // Once the search is cleared, the folder is folded again and nothing is unfolded.
    credentials->searchField()->setFocus(Qt::ShortcutFocusReason);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 4; }));
    EXPECT_EQ(credentials->expandedContent(), nullptr);
}

TEST_P(CredentialListTest, TheUnfoldedCredentialIsForgottenWhenTheListLeavesTheTab)
{
    openVault();
    tapHeader(kMail);
    QWidget* mail = credentials->expandedContent();
    ASSERT_NE(mail, nullptr);

    // A screen opened above the list keeps it, cards and all.
    openInternetAccountEdition(kMail);
    ASSERT_NE(waitForScreen<InternetAccountEditionScreen>(), nullptr);
    key(Qt::Key_Escape);
    ASSERT_EQ(waitForScreen<VaultScreen>(), screen);
    EXPECT_EQ(credentials->expandedContent(), mail);
    expectCardsUnder(kMail);

    // Another tab, then back: folded.
    screen->selectTab(VaultTab::devices);
    screen->selectTab(VaultTab::credentials);
    EXPECT_EQ(credentials->expandedContent(), nullptr);
    EXPECT_EQ(rowRect(kMail).height(), CredentialRowDelegate::kRowHeight);

    // A search that empties the list, then cleared: folded too.
    tapHeader(kMail);
    ASSERT_NE(credentials->expandedContent(), nullptr);
    credentials->searchField()->setFocus(Qt::ShortcutFocusReason);
    typeText(QStringLiteral("zzz"));
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 0; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return credentials->model()->rowCount() == 5; }));
    EXPECT_EQ(credentials->expandedContent(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, CredentialListTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
