// The lists of the vault screen (credentials, payments, devices, contacts) and their menus, in
// English and in French: when the window is narrowed while a list shows, every row follows the
// list's new width and keeps its menu button in view, nothing scrolling sideways at 800x600; and
// a row's menu, a payment's menu and the payments' add menu are children of the application's
// accessible root while they show, each named, with one named item per entry.
#include "clipboard_gui_fixture.h"
#include "payments_gui_support.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/payments/payment_tiles.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

namespace vornalis::test {
namespace {

// Runs the vault screen with one account and one card, once per language, and checks its lists in
// two ways. The fixture's opener starts the application, creates the vault, fills it and returns
// the screen, or null when something does not show in time, so each test asserts on it first. The
// width test narrows the window under each tab in turn and measures the rows and pages that are
// visible. The menu test opens three menus one after another and compares what accessibility
// reports with the menu itself. The contacts list is shared state set by hand, so teardown empties
// it.
class VaultListsTest : public ClipboardGuiTest {
protected:
    void TearDown() override
    {
        // Emptied before the base teardown, so that the contact put in by the width test does not
        // reach the next test.
        trustedContactListState().setValue({});
        ClipboardGuiTest::TearDown();
    }

    // A new vault "Test" holding the account Mail and the card Visa, its screen shown.
    VaultScreen* openVaultWithAnAccountAndACard()
    {
        startInParamLanguage();
        waitForScreen<VaultListScreen>();
        auto vault = createVaultThroughStory();
        navigator()->navigateTo(std::make_unique<VaultScreen>());
        auto* screen = waitForScreen<VaultScreen>();
        // The vault is filled only once no synchronisation is running; a timeout here gives null,
        // as a missing screen does.
        if (!screen || !waitFor([] { return synchronizationState().value() != SyncState::syncing; })) {
            return nullptr;
        }
        vault->addEvent(InternetAccountCreationEvent{.elId = QStringLiteral("1_0"),
                                                     .name = QStringLiteral("Mail"),
                                                     .urls = {QStringLiteral("https://example.com")},
                                                     .login = QStringLiteral("me"),
                                                     .pwd = QStringLiteral("pw"),
                                                     .parentID = kRootFolderId,
                                                     .date = DateTime::now()});
        // The event alone is not relied on to change the list: the refresh is awaited before the
        // rows are counted.
        await(vault->launchDeviceSynchroThenRefreshState());
        // The first callback fails the test if it is ever called; the second has nothing to do.
        await(storyAddCreditCard(
            visaCard(std::nullopt, QStringLiteral("75001")), [] { ADD_FAILURE(); }, [] {}));
        // Both have to be there before the screen is handed out, because the tests take row 0 and
        // the first card without checking. The card is not a credential row, hence exactly one
        // row.
        const bool listed = waitFor([&] {
            return credentialsOf(screen)->model()->rowCount() == 1 && !creditCardListState().value().isEmpty();
        });
        return listed ? screen : nullptr;
    }
};

// What a narrowed list must show: no sideways scrolling, rows of an item view within its
// viewport, and a scrolled page no wider than the area that shows it.
void expectRowsFitTheirLists(QWidget* within, const char* tab)
{
    // Counts what was measured, not the lists: a view with three rows adds three, an empty one
    // adds nothing, a scrolled page adds one. Without it a tab showing nothing would pass.
    int lists = 0;
    for (auto* area : within->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible()) {
            continue;
        }
        // A scroll bar whose maximum is 0 has no distance to travel, so nothing lies beyond the
        // right edge.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << tab << ": " << area->metaObject()->className();
        const int width = area->viewport()->width();
        if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QRect rect = view->visualRect(view->model()->index(row, 0));
                // QRect's right edge is left + width - 1: in a viewport of 300, a row from 0 that
                // is 300 wide ends at 299 and passes, one of 301 ends at 300 and fails.
                EXPECT_LE(rect.right(), width - 1)
                    << tab << ": row " << row << " is " << rect.width() << " pixels wide in a list of " << width;
                ++lists;
            }
        } else if (auto* page = qobject_cast<QScrollArea*>(area); page && page->widget()) {
            EXPECT_LE(page->widget()->width(), width) << tab << ": the page is wider than its area";
            ++lists;
        }
    }
    EXPECT_GT(lists, 0) << tab << ": no list shown";
}

// The menu's accessible interface among the children of the application's, or none.
QAccessibleInterface* menuUnderTheApplication(QMenu* menu)
{
    // May be null, in which case the loop does not run and the answer is none. The menu is only
    // compared with each child's object, never read, so the search can also be made after the menu
    // has closed.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; application && i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        if (child && child->object() == menu) {
            // The way back must agree with the way in: the child found at i has to give i as its
            // index.
            EXPECT_EQ(application->indexOfChild(child), i);
            return child;
        }
    }
    return nullptr;
}

// Names in the order of the children. Children with another role, such as separators, are left
// out.
QStringList entryNames(QAccessibleInterface* menu)
{
    QStringList names;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (item && item->role() == QAccessible::MenuItem) {
            names.append(item->text(QAccessible::Name));
        }
    }
    return names;
}

TEST_P(VaultListsTest, RowsFollowTheListsWidthWhenTheWindowNarrowsWhileTheyShow)
{
    VaultScreen* screen = openVaultWithAnAccountAndACard();
    ASSERT_NE(screen, nullptr);
    // The contact goes straight into the list's state, with no pairing, which is enough to give
    // the contacts tab a row.
    auto contact = std::make_shared<TrustedContactState>();
    contact->id = QStringLiteral("r-1");
    contact->name = QStringLiteral("Ann");
    contact->hasMyDataBackup = true;
    trustedContactListState().setValue({contact});

    const std::pair<VaultTab, const char*> tabs[] = {{VaultTab::credentials, "credentials"},
                                                     {VaultTab::payment, "payments"},
                                                     {VaultTab::devices, "devices"},
                                                     {VaultTab::contacts, "contacts"}};
    for (const auto& [tab, name] : tabs) {
        // Widened again for each tab: after the first one the window is already 800 wide, and the
        // next list would be laid out narrow from the start instead of being narrowed.
        window->resize(1100, 700);
        screen->selectTab(tab);
        // Lets the list be laid out at the wide size before the window shrinks.
        QTest::qWait(30);
        window->resize(800, 600);
        QTest::qWait(30);
        // A window that could not shrink this far would make the measures below meaningless.
        ASSERT_EQ(window->size(), QSize(800, 600));
        expectRowsFitTheirLists(screen, name);
    }
    // The credentials' rows keep their menu button in view (the account, alone in the list, is
    // unfolded: its header is its row's top).
    screen->selectTab(VaultTab::credentials);
    QTest::qWait(30);
    QListView* list = credentialsOf(screen)->list();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The point is taken from the viewport, 26 pixels in from its right edge (x = 674 for a width
    // of 700), so a row still laid out for the wider window would not have its button there. Its
    // height is half a header below the row's top, since the middle of an unfolded row falls among
    // its cards.
    EXPECT_TRUE(CredentialRowDelegate::isOnTrailing(
        row, QPoint(list->viewport()->width() - 8 - 18, row.top() + CredentialRowDelegate::kRowHeight / 2)));
}

TEST_P(VaultListsTest, TheRowAndPaymentMenusAreReachedFromTheApplicationWithTheirEntriesNamed)
{
    VaultScreen* screen = openVaultWithAnAccountAndACard();
    ASSERT_NE(screen, nullptr);
    CredentialsView* credentials = credentialsOf(screen);

    struct Case {
        const char* what;
        // Opens the menu and returns it, or null when it cannot be reached.
        std::function<QMenu*()> open;
    };
    const QList<Case> cases = {
        {"the row menu",
         [&]() -> QMenu* {
             // Shift+F10 goes to the focused widget, so the tab, the focus and the current row are
             // set first, in that order.
             screen->selectTab(VaultTab::credentials);
             credentials->list()->setFocus();
             credentials->list()->setCurrentIndex(credentials->model()->index(0));
             GuiTest::key(Qt::Key_F10, Qt::ShiftModifier);
             return qobject_cast<QMenu*>(QApplication::activePopupWidget());
         }},
        {"a payment's menu",
         [&]() -> QMenu* {
             PaymentsView* payments = showPaymentsTab(navigator());
             const QString id = creditCardListState().value().first()->id;
             return payments ? payments->list()->tile(id)->header()->menuButton()->openMenu() : nullptr;
         }},
        {"the payments' add menu",
         [&]() -> QMenu* {
             PaymentsView* payments = showPaymentsTab(navigator());
             if (!payments) {
                 return nullptr;
             }
             payments->openAddMenu();
             return payments->addMenu();
         }},
    };
    for (const Case& c : cases) {
        QMenu* menu = c.open();
        ASSERT_NE(menu, nullptr) << c.what;
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 5000)) << c.what;
        QAccessibleInterface* found = menuUnderTheApplication(menu);
        ASSERT_NE(found, nullptr) << c.what << " is not in the accessibility tree";
        EXPECT_EQ(found->role(), QAccessible::PopupMenu) << c.what;
        EXPECT_FALSE(found->text(QAccessible::Name).isEmpty()) << c.what;
        EXPECT_EQ(found->parent() ? found->parent()->object() : nullptr, qApp) << c.what;
        // Two empty lists would compare equal below, so the menu must have entries first.
        EXPECT_FALSE(menuTexts(menu).isEmpty()) << c.what;
        EXPECT_EQ(entryNames(found), menuTexts(menu)) << c.what;
        menu->close();
        // The next case opens its own popup and must not find this one still active.
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        // Gone from the tree once closed.
        EXPECT_EQ(menuUnderTheApplication(menu), nullptr) << c.what;
        // The next case needs the window active again to receive focus and keys after the popup.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
}

// The suffix is the language alone, "en" or "fr"; it must stay unique, so a second locale of the
// same language would need a longer one.
INSTANTIATE_TEST_SUITE_P(Languages, VaultListsTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
