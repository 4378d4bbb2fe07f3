// Who has access to a personal shared folder, in English and French, with two people on data
// folders of their own against the fake personal server: A shares a folder from the shared-folder
// form, opens its members screen from the folder's access button (its tooltip, and that of an
// account shared on its own, says "Manage access" to an owner, "See accesses" to a member), invites B through the
// contact picker (and is told when nobody is left to invite), B sees the screen as a member, A makes B an owner, then
// excludes B. The menu each row offers, by role, is checked as a table too.
#include "contacts_gui_support.h"
#include "vault_screen_parts.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/stories/credentials/credential_stories.h"
#include "gui/contacts/trusted_contact_picker.h"
#include "gui/credentials/credential_list_model.h"
#include "gui/credentials/credentials_view.h"
#include "gui/kit/app_bar.h"
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/sharing/shared_folder_form.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

namespace vornalis::test {
namespace {

TEST(RecipientMenu, EachRowOffersWhatTheRoleAllows)
{
    using A = PersoContactAction;
    struct Case {
        const char* what;
        RecipientFacts facts;
        QList<RecipientMenuLine> lines;
    };
    const Case cases[] = {
        {"a member's own row", {false, false, false, true}, {{A::leave, true, false}}},
        {"a member on another's row", {false, false, true, false}, {}},
        {"the only owner's own row",
         {true, true, true, true},
         {{A::makeNotOwner, false, true}, {A::leave, false, false}}},
        {"the only owner on a member's row",
         {true, true, false, false},
         {{A::makeOwner, true, true}, {A::exclude, true, false}}},
        {"one of two owners, own row",
         {true, false, true, true},
         {{A::makeNotOwner, true, true}, {A::leave, true, false}}},
        {"one of two owners, the other's row",
         {true, false, true, false},
         {{A::makeNotOwner, true, true}, {A::exclude, true, false}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recipientMenuLines(c.facts), c.lines) << c.what;
    }
}

class PersoSharedVaultScreenTest : public ContactsGuiTest {
protected:
    std::shared_ptr<PersoVaultOrchestrator> current() { return personalVault(currentVault().value()->index); }

    // A invites B and B accepts, through the engines (the window's path is tested elsewhere).
    void makeContacts()
    {
        runAs(QStringLiteral("A"));
        newVault(QStringLiteral("Alice"));
        const PhysicalDataTransferDTO code =
            await(TrustedContactMethods::generateTrustedContactInvitation(current(), QStringLiteral("Alice"),
                                                                          QStringLiteral("Bob"), false))
                .code;
        runAs(QStringLiteral("B"));
        newVault(QStringLiteral("Bob"));
        const TrustedContactData data =
            await(TrustedContactMethods::retrieveContactDataFromPairingCode(current(), code.physicalTransferCodes));
        await(TrustedContactMethods::acceptTrustedContactRelationship(current(), data, QStringLiteral("Alice")));
    }
    // The row of the credential list showing the access button of the shared element of that name.
    int accessesRow(CredentialsView* credentials, const QString& name)
    {
        int row = -1;
        EXPECT_TRUE(waitFor([&] {
            for (int i = 0; i < credentials->model()->rowCount(); ++i) {
                const auto* line = credentials->model()->rowAt(i);
                if (line->element->name == name && CredentialRowDelegate::hasAccessesButton(*line->element)) {
                    row = i;
                }
            }
            return row >= 0;
        })) << "no access button on "
            << name.toStdString();
        return row;
    }
    // The tooltip shown when the pointer rests at that point of the list, as a user's pointer does:
    // a help event at the point, then what the tooltip says (nothing when none shows).
    QString tooltipAt(QListView* list, const QPoint& point)
    {
        QToolTip::hideText();
        waitFor([] { return !QToolTip::isVisible(); });
        QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // The tooltips of a row's painted access button and of its name.
    std::pair<QString, QString> accessesTooltips(CredentialsView* credentials, int row)
    {
        QListView* list = credentials->list();
        list->scrollTo(credentials->model()->index(row));
        const QRect rect = list->visualRect(credentials->model()->index(row));
        const CredentialElementState& element = *credentials->model()->rowAt(row)->element;
        const int middle = rect.top() + CredentialRowDelegate::kRowHeight / 2;
        // The button's painted group icon opens its area.
        int left = rect.right();
        while (left > rect.left() && !CredentialRowDelegate::isOnAccesses(rect, element, QPoint(left, middle))) {
            --left;
        }
        while (left > rect.left() && CredentialRowDelegate::isOnAccesses(rect, element, QPoint(left - 1, middle))) {
            --left;
        }
        EXPECT_TRUE(CredentialRowDelegate::isOnAccesses(rect, element, QPoint(left + 12, middle)));
        return {tooltipAt(list, QPoint(left + 12, middle)), tooltipAt(list, QPoint(rect.left() + 120, middle))};
    }
    // The members screen of the shared folder of that name, from its row's access button
    // (Ctrl+Return), once the button's tooltip says `tooltip`.
    PersoSharedVaultInfosScreen* openAccesses(const QString& folder, const QString& tooltip)
    {
        auto* screen = waitForScreen<VaultScreen>();
        click(screen->tabBar()->segment(VaultTab::credentials));
        CredentialsView* credentials = credentialsOf(screen);
        const int row = accessesRow(credentials, folder);
        if (row < 0) {
            return nullptr;
        }
        EXPECT_EQ(accessesTooltips(credentials, row), std::make_pair(tooltip, QString()));
        credentials->list()->setFocus();
        credentials->list()->setCurrentIndex(credentials->model()->index(row));
        key(Qt::Key_Return, Qt::ControlModifier);
        return waitForScreen<PersoSharedVaultInfosScreen>();
    }
    QStringList menuOf(PersoSharedVaultInfosScreen* screen, std::int64_t index)
    {
        QMenu* menu = screen->openMenu(index);
        EXPECT_NE(menu, nullptr);
        if (!menu) {
            return {};
        }
        const QStringList lines = describe(menu);
        menu->close();
        return lines;
    }
    QString me(const QString& name) const { return name + " (" + texts().recipient_me() + ")"; }
    QString owner(const QString& text) const { return text + " | " + texts().recipient_owner(); }
};

TEST_P(PersoSharedVaultScreenTest, AnOwnerInvitesPromotesAndExcludesAContactWhoSeesWhatAMemberMay)
{
    makeContacts();
    const QString family = QStringLiteral("Family");

    // --- A shares a folder from the form and opens its members screen.
    runAs(QStringLiteral("A"));
    openVault(QStringLiteral("Alice"));
    synchronise();
    auto* vaultScreen = waitForScreen<VaultScreen>();
    auto* add = qobject_cast<SpeedDialButton*>(button(vaultScreen, texts().add_menu_name()));
    ASSERT_NE(add, nullptr);
    click(add);
    for (QAbstractButton* entry : add->entryButtons()) {
        if (entry->text() == texts().create_shared_folder()) {
            click(entry);
            break;
        }
    }
    auto* form = waitForDialog<PersoSharedVaultCreationForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->displayNameField()->text(), QStringLiteral("Alice"));
    typeText(family);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().shared_vault_created()); }));
    shot(QStringLiteral("98_shared_folder_access_button"));

    // An account shared on its own shows the button on its header, its name no tooltip.
    await(current()->createInternetAccount({.name = QStringLiteral("Bank"), .password = QStringLiteral("pw")}));
    const CredentialPtr bank = internetAccountListState().value().first();
    const auto yes = []() -> QCoro::Task<bool> { co_return true; };
    await(storyShareCredential(
        bank, yes, yes, [](QString name) -> QCoro::Task<std::optional<QString>> { co_return name; }, [] {}, [] {}));
    CredentialsView* credentials = credentialsOf(vaultScreen);
    const int bankRow = accessesRow(credentials, QStringLiteral("Bank"));
    ASSERT_GE(bankRow, 0);
    EXPECT_EQ(accessesTooltips(credentials, bankRow), std::make_pair(texts().manage_access(), QString()));

    auto* screen = openAccesses(family, texts().manage_access());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<AppBar*>()->titleLabel()->text(), texts().shared_vault_accesses_title(family));
    EXPECT_EQ(screen->rowTexts(), QStringList{owner(me(QStringLiteral("Alice")))});
    EXPECT_TRUE(screen->addButton()->isVisible());
    EXPECT_EQ(screen->addButton()->toolTip(), texts().recipient_add());
    // The only owner can neither give the right up nor leave.
    EXPECT_EQ(
        menuOf(screen, screen->rowIndexes().value(0)),
        (QStringList{"[" + texts().recipient_remove_ownership() + "]", "-", "[" + texts().recipient_leave() + "]"}));

    // Bob through the picker: a drop-down with nothing chosen, OK enabled once he is.
    click(screen->addButton());
    auto* picker = waitForDialog<TrustedContactPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->contacts()->currentIndex(), -1);
    EXPECT_FALSE(picker->okButton()->isEnabled());
    EXPECT_EQ(picker->contacts()->itemText(0), QStringLiteral("Bob"));
    shot(QStringLiteral("98_contact_picker"));
    picker->contacts()->setCurrentIndex(0);
    EXPECT_TRUE(picker->okButton()->isEnabled());
    click(picker->okButton());
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().contact_invited()); }));
    ASSERT_TRUE(waitFor([&] { return screen->rowTexts().size() == 2; }));
    EXPECT_EQ(screen->rowTexts()[1], QStringLiteral("Bob"));
    // Every contact is a member now: told so, without the picker.
    root()->toasts()->clear();
    click(screen->addButton());
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().no_contact_to_invite()); }));
    EXPECT_EQ(root()->topDialog(), nullptr);
    shot(QStringLiteral("98_shared_vault_only_owner"));

    // --- B, a member: no add button, a menu on the own row only, leaving allowed.
    runAs(QStringLiteral("B"));
    openVault(QStringLiteral("Bob"));
    synchronise();
    screen = openAccesses(family, texts().see_accesses());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->rowTexts(), (QStringList{owner(QStringLiteral("Alice")), me(QStringLiteral("Bob"))}));
    EXPECT_FALSE(screen->addButton()->isVisible());
    EXPECT_EQ(screen->menuButtonOf(screen->rowIndexes().value(0)), nullptr);
    ASSERT_NE(screen->menuButtonOf(screen->rowIndexes().value(1)), nullptr);
    EXPECT_EQ(menuOf(screen, screen->rowIndexes().value(1)), QStringList{texts().recipient_leave()});
    shot(QStringLiteral("98_shared_vault_member"));

    // --- A makes Bob an owner, then excludes him.
    runAs(QStringLiteral("A"));
    openVault(QStringLiteral("Alice"));
    synchronise();
    screen = openAccesses(family, texts().manage_access());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(menuOf(screen, screen->rowIndexes().value(1)),
              (QStringList{texts().recipient_make_owner(), "-", texts().recipient_exclude()}));
    QMenu* menu = screen->openMenu(screen->rowIndexes().value(1));
    ASSERT_NE(menu, nullptr);
    choose(menu, texts().recipient_make_owner());
    InWindowDialog* asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(showsText(asked, texts().recipient_make_owner_message()));
    shot(QStringLiteral("98_make_owner"));
    click(button(asked, appLocale().toUpper(texts().recipient_make_owner())));
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().recipient_done()); }));
    ASSERT_TRUE(waitFor([&] { return screen->rowTexts().value(1) == owner(QStringLiteral("Bob")); }));
    // Two owners: each right can be withdrawn, and A may leave.
    EXPECT_EQ(menuOf(screen, screen->rowIndexes().value(0)),
              (QStringList{texts().recipient_remove_ownership(), "-", texts().recipient_leave()}));
    EXPECT_EQ(menuOf(screen, screen->rowIndexes().value(1)),
              (QStringList{texts().recipient_remove_ownership(), "-", texts().recipient_exclude()}));
    shot(QStringLiteral("98_shared_vault_two_owners"));

    menu = screen->openMenu(screen->rowIndexes().value(1));
    ASSERT_NE(menu, nullptr);
    choose(menu, texts().recipient_exclude());
    asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              texts().recipient_exclude_title(QStringLiteral("Bob")));
    // Excluding loses Bob's access: a hasty Return keeps him.
    EXPECT_EQ(focused(), button(asked, texts().dialog_cancel()));
    click(button(asked, appLocale().toUpper(texts().recipient_exclude_button())));
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().recipient_excluded()); }));
    ASSERT_TRUE(waitFor([&] { return screen->rowTexts() == QStringList{owner(me(QStringLiteral("Alice")))}; }));
}

INSTANTIATE_TEST_SUITE_P(Languages, PersoSharedVaultScreenTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
