// Devices of a personal vault, in English and French, with the application started on two data
// folders in turn (two devices) against the fake personal server: device A shows a code on
// "Connect a new device", device B creates its vault by typing that code, each lists both devices
// ("current" on its own), and A revokes B. Also the back rules of the connect screen and the
// refusals of the pairing screen.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"
#include "gui/devices/device_lists.h"
#include "gui/devices/device_pairing_screens.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/transfer_code_input.h"
#include "gui/l10n/short_date.h"
#include "gui/vaults/create_vault_screens.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "gui/vaults/vault_tab_bar.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>

namespace vornalis::test {
namespace {

class DevicePairingTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    QLocale locale() const { return QLocale(QString::fromLatin1(GetParam())); }

    void restartOn(const QTemporaryDir& dir, const QString& device)
    {
        GuiTest::restartOn(dir, device, locale());
        waitForScreen<VaultListScreen>();
    }
    // Opens the vault named `name` from the list and shows its devices tab.
    PersoDeviceListView* openDevicesOf(const QString& name)
    {
        click(button(navigator()->top(), name));
        auto* screen = waitForScreen<VaultScreen>();
        if (!screen) {
            return nullptr;
        }
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        EXPECT_TRUE(screen->tabBar()->tabs().contains(VaultTab::devices));
        click(screen->tabBar()->segment(VaultTab::devices));
        PersoDeviceListView* view = nullptr;
        EXPECT_TRUE(waitFor([&] { return (view = screen->findChild<PersoDeviceListView*>()) && view->isVisible(); }));
        return view;
    }
    static int tileCount(PersoDeviceListView* view)
    {
        int count = 0;
        for (std::int64_t index = 0; index < 10; ++index) {
            count += view->tileOf(index) != nullptr;
        }
        return count;
    }
    // The tile of this device and the other one; the other is the one with a menu.
    static QWidget* menuOf(QWidget* tile)
    {
        return tile ? tile->findChild<QToolButton*>(QStringLiteral("deviceMenu")) : nullptr;
    }

    QTemporaryDir otherDevice;
};

TEST_P(DevicePairingTest, ANewDeviceJoinsByCodeBothListEachOtherAndTheFirstRevokesIt)
{
    // --- Device A: a vault known on this device only.
    startApp(locale());
    waitForScreen<VaultListScreen>();
    createPersonalVault(QStringLiteral("Home"))->lock();
    PersoDeviceListView* list = openDevicesOf(QStringLiteral("Home"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return tileCount(list) == 1; }));
    QWidget* own = list->tileOf(1);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(list->dangerTile()->isVisible());
    EXPECT_TRUE(showsText(list->dangerTile(), texts().perso_devices_danger()));
    EXPECT_EQ(menuOf(own), nullptr) << "this device can be revoked from its own list";
    EXPECT_TRUE(showsText(own, QStringLiteral(" (") + texts().device_current() + QLatin1Char(')')));
    ASSERT_TRUE(waitFor([&] { return showsText(own, texts().device_last_active() + texts().ago_moment()); }));
    EXPECT_TRUE(showsText(own, texts().device_added_on() + shortDateText(DateTime::now())));
    EXPECT_EQ(list->connectButton()->accessibleName(), texts().connect_new_device());
    shot(QStringLiteral("83_devices_one_device"));

    // Leaving before a code exists closes at once.
    click(list->connectButton());
    auto* connect = waitForScreen<ConnectNewDeviceScreen>();
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(focused(), connect->generateButton());
    shot(QStringLiteral("84_connect_device"));
    root()->systemBack();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<VaultScreen*>(navigator()->top()) != nullptr; }));
    EXPECT_EQ(root()->topDialog(), nullptr);

    // A code, as text, as a QR code of its pairing link, and to copy.
    click(list->connectButton());
    connect = waitForScreen<ConnectNewDeviceScreen>();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<PairingCodeSuccess>(connect->pairingState().value()); }));
    const QString code = connect->codeLabel()->text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}-[A-Za-z0-9]{8}-[A-Za-z0-9]{8}$")).match(code).hasMatch())
        << code.toStdString();
    EXPECT_EQ(transferCodeError(code), QString());
    EXPECT_EQ(connect->copyButton()->value(), code);
    ASSERT_FALSE(connect->qrCode()->pixmap().isNull());
    EXPECT_EQ(connect->qrCode()->pixmap().size(), QSize(200, 200));
    EXPECT_TRUE(showsText(connect, texts().pairing_code_where()));
    shot(QStringLiteral("85_connect_device_code"));

    // Leaving while the code waits for the new device asks; "Stay" keeps everything.
    root()->systemBack();
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_TRUE(showsText(root()->topDialog(), texts().quit_pairing_message()));
    EXPECT_TRUE(showsText(root()->topDialog(), texts().quit_pairing_title()));
    EXPECT_EQ(focused(), button(root()->topDialog(), texts().quit_pairing_stay())) << "Return stays";
    click(button(root()->topDialog(), texts().quit_pairing_stay()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_EQ(navigator()->top(), connect);
    EXPECT_EQ(connect->codeLabel()->text(), code);

    // --- Device B: vault creation, "synchronize from another device", the code typed.
    restartOn(otherDevice, QStringLiteral("B"));
    click(button(navigator()->top(), texts().add_vault()));
    auto* kind = waitForScreen<CreateVaultScreen>();
    ASSERT_NE(kind, nullptr);
    click(button(kind, texts().continue_label()));
    auto* way = waitForScreen<CreatePersoVaultScreen>();
    ASSERT_NE(way, nullptr);
    QRadioButton* sync = nullptr;
    for (auto* radio : way->findChildren<QRadioButton*>()) {
        if (radio->accessibleName() == texts().sync_existing_vault()) {
            sync = radio;
        }
    }
    ASSERT_NE(sync, nullptr);
    click(sync);
    // One choice at a time, though each radio sits in a card of its own.
    for (auto* radio : way->findChildren<QRadioButton*>()) {
        EXPECT_EQ(radio->isChecked(), radio == sync) << radio->accessibleName().toStdString();
    }
    shot(QStringLiteral("86_create_personal_vault_ways"));
    click(button(way, texts().continue_label()));
    auto* pairing = waitForScreen<VaultPairingScreen>();
    ASSERT_NE(pairing, nullptr);
    EXPECT_EQ(focused(), pairing->nameField());

    // Nothing typed: both fields say what is missing and nothing is asked of the server.
    click(button(pairing, texts().continue_label()));
    EXPECT_TRUE(showsText(pairing, texts().field_required()));
    EXPECT_EQ(pairing->codeInput()->errorLabel()->text(), texts().field_required());
    EXPECT_EQ(navigator()->top(), pairing);

    pairing->nameField()->setFocus();
    typeText(QStringLiteral("Laptop copy"));
    key(Qt::Key_Return);
    ASSERT_EQ(focused(), pairing->codeInput()->field());
    // A group cut short is a wrong format, then the whole code goes through.
    typeText(code.left(20));
    key(Qt::Key_Return);
    EXPECT_EQ(pairing->codeInput()->errorLabel()->text(), texts().transfer_code_wrong_format());
    typeText(code.mid(20));
    EXPECT_EQ(pairing->codeInput()->code(), code);
    shot(QStringLiteral("87_vault_pairing"));
    key(Qt::Key_Return);
    auto* vaultB = waitForScreen<VaultScreen>();
    ASSERT_NE(vaultB, nullptr);
    EXPECT_TRUE(waitFor([&] { return toasts().contains(texts().vault_created(QStringLiteral("Laptop copy"))); }));
    EXPECT_EQ(navigator()->depth(), 2) << "the creation steps stay under the vault screen";

    // B lists both devices: its own as "current" without a menu, A's with "Revoke device".
    EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
    click(vaultB->tabBar()->segment(VaultTab::devices));
    PersoDeviceListView* listB = nullptr;
    ASSERT_TRUE(waitFor([&] { return (listB = vaultB->findChild<PersoDeviceListView*>()) && listB->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return tileCount(listB) == 2; }));
    EXPECT_FALSE(listB->dangerTile()->isVisible());
    EXPECT_NE(menuOf(listB->tileOf(1)), nullptr);
    EXPECT_EQ(menuOf(listB->tileOf(2)), nullptr);
    EXPECT_TRUE(showsText(listB->tileOf(2), QStringLiteral(" (") + texts().device_current() + QLatin1Char(')')));
    EXPECT_FALSE(showsText(listB->tileOf(1), QStringLiteral(" (") + texts().device_current() + QLatin1Char(')')));
    shot(QStringLiteral("88_devices_two_devices"));

    // --- Device A again: after its synchronisation it lists B, and revokes it.
    restartOn(dataDir, QStringLiteral("A"));
    list = openDevicesOf(QStringLiteral("Home"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return tileCount(list) == 2 && menuOf(list->tileOf(2)) != nullptr; }));
    EXPECT_FALSE(list->dangerTile()->isVisible());
    EXPECT_EQ(menuOf(list->tileOf(1)), nullptr);
    auto* menuButton = static_cast<QToolButton*>(menuOf(list->tileOf(2)));
    menuButton->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    auto* menu = menuButton->findChild<QMenu*>();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), texts().revoke_device());
    menu->hide();
    menu->actions()[0]->trigger();
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_TRUE(showsText(root()->topDialog(), texts().revoke_perso_device_message()));
    shot(QStringLiteral("89_revoke_device"));
    // "CANCEL" changes nothing; "REVOKE" removes B from the list.
    click(button(root()->topDialog(), texts().dialog_cancel()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_EQ(tileCount(list), 2);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    click(button(root()->topDialog(), texts().revoke_label().toUpper()));
    ASSERT_TRUE(waitFor([&] { return toasts().contains(texts().device_done()); }));
    ASSERT_TRUE(waitFor([&] { return tileCount(list) == 1; }));
    EXPECT_NE(list->tileOf(1), nullptr);
    EXPECT_TRUE(list->dangerTile()->isVisible());
}

TEST_P(DevicePairingTest, APairingScreenRefusesATakenNameAndAnUnknownCode)
{
    startApp(locale());
    waitForScreen<VaultListScreen>();
    createPersonalVault(QStringLiteral("Home"));
    navigator()->popToRoot();
    // A pairing link opens the step with its code already typed; only the name is left.
    PersoPairingStories::handlePersoDevicePairingLink(
        QUrl(PersoPairingStories::buildPairingLink(QStringLiteral("abcd1234-EFGH5678-ijkl9012"))));
    auto* pairing = waitForScreen<VaultPairingScreen>();
    ASSERT_NE(pairing, nullptr);
    EXPECT_EQ(focused(), pairing->nameField());
    EXPECT_EQ(pairing->codeInput()->code(), QStringLiteral("abcd1234-EFGH5678-ijkl9012"));
    typeText(QStringLiteral("Home"));
    EXPECT_TRUE(showsText(pairing, texts().vault_name_taken(QStringLiteral("Home"))));
    click(button(pairing, texts().continue_label()));
    EXPECT_EQ(navigator()->top(), pairing);

    pairing->nameField()->clear();
    pairing->nameField()->setFocus();
    typeText(QStringLiteral("home"));
    EXPECT_FALSE(showsText(pairing, texts().vault_name_taken(QStringLiteral("home"))));
    click(button(pairing, texts().continue_label()));
    ASSERT_TRUE(waitFor([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(navigator()->top(), pairing);
    EXPECT_EQ(pairing->nameField()->text(), QStringLiteral("home"));
    EXPECT_EQ(vaultListOrchestrator().value().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Languages, DevicePairingTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
