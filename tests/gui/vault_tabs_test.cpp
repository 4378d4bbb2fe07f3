// The vault screen's tab bar, in English and French: the segments take the keyboard only while not
// selected and Return chooses one and moves on; the devices badge lights for a vault known on one
// device and the contacts badge with the trusted-contact warning; a personal vault shows every tab;
// the offline notice shows only for an organisation vault offline.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "business_to_ui_model/selected_credentials.h"
#include "gui/credentials/selection_bar.h"
#include "gui/vaults/offline_warning.h"
#include "gui/vaults/vault_list_screen.h"
#include "gui/vaults/vault_screen.h"
#include "gui/vaults/vault_tab_bar.h"

#include <QPushButton>
#include <QToolButton>

namespace vornalis::test {
namespace {

class VaultTabsTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    VaultScreen* openVault()
    {
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
        createPersonalVault(QStringLiteral("Test"))->lock();
        click(button(navigator()->top(), QStringLiteral("Test")));
        auto* screen = waitForScreen<VaultScreen>();
        EXPECT_TRUE(waitFor([] { return synchronizationState().value() != SyncState::syncing; }));
        return screen;
    }
};

TEST_P(VaultTabsTest, SegmentsTakeTheKeyboardOnlyWhileNotSelectedAndReturnChoosesOne)
{
    openVault();
    const QList<VaultTab> all{VaultTab::credentials, VaultTab::payment, VaultTab::devices, VaultTab::contacts};
    auto* host = new QWidget(navigator()->top());
    auto* bar = new VaultTabBar(all, host);
    auto* after = new QPushButton(QStringLiteral("after"), host);
    after->move(0, 60);
    bar->resize(600, 40);
    host->resize(700, 100);
    host->show();
    QList<VaultTab> chosen;
    QObject::connect(bar, &VaultTabBar::tabChosen, [&](VaultTab tab) { chosen.append(tab); });

    // Every segment is named for screen readers in the language, and the selected one is no stop.
    for (const VaultTab tab : all) {
        EXPECT_EQ(bar->segment(tab)->accessibleName(), vaultTabTitle(tab, texts()));
        EXPECT_EQ(bar->segment(tab)->toolTip(), vaultTabTitle(tab, texts()));
    }
    EXPECT_EQ(bar->segment(VaultTab::credentials)->focusPolicy(), Qt::NoFocus);
    bar->segment(VaultTab::devices)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), bar->segment(VaultTab::devices));
    key(Qt::Key_Return);
    EXPECT_EQ(chosen, QList<VaultTab>{VaultTab::devices});
    EXPECT_EQ(bar->selected(), VaultTab::devices);
    EXPECT_TRUE(bar->segment(VaultTab::devices)->isChecked());
    EXPECT_NE(focused(), bar->segment(VaultTab::devices)) << "the keyboard stayed on the chosen segment";
    EXPECT_EQ(focused(), bar->segment(VaultTab::contacts));
    EXPECT_EQ(bar->segment(VaultTab::devices)->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(bar->segment(VaultTab::credentials)->focusPolicy(), Qt::NoFocus);

    // A click on the selected segment chooses nothing; on another one, that tab.
    click(bar->segment(VaultTab::devices));
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_TRUE(bar->segment(VaultTab::devices)->isChecked());
    click(bar->segment(VaultTab::payment));
    EXPECT_EQ(chosen.last(), VaultTab::payment);
    EXPECT_FALSE(bar->segment(VaultTab::devices)->isChecked());
    delete host;
}

TEST_P(VaultTabsTest, BadgesFollowTheDevicesAndTheContactWarning)
{
    openVault();
    // A new personal vault is known on this device alone and no trusted contact holds a backup.
    ASSERT_EQ(persoDeviceListState().value().size(), 1);
    // The bar alone on a blank page, as the screen lays it out.
    auto* host = new QWidget(navigator()->top());
    host->setAutoFillBackground(true);
    host->setGeometry(navigator()->top()->rect());
    auto* bar = new VaultTabBar({VaultTab::credentials, VaultTab::devices, VaultTab::contacts}, host);
    EXPECT_TRUE(bar->segment(VaultTab::devices)->isBadgeLit());
    EXPECT_EQ(bar->segment(VaultTab::contacts)->isBadgeLit(), warningBadgeState().value());
    EXPECT_TRUE(bar->segment(VaultTab::contacts)->isBadgeLit());
    EXPECT_FALSE(bar->segment(VaultTab::credentials)->isBadgeLit());
    bar->setGeometry(host->width() / 20, 56, host->width() * 9 / 10, 40);
    host->show();
    shot(QStringLiteral("60_tab_bar_badges"));

    // Known on a second device: the badge goes out.
    PersoDeviceState second;
    second.index = 99;
    second.name = QStringLiteral("Laptop");
    QList<PersoDeviceState> two = persoDeviceListState().value();
    two.append(second);
    persoDeviceListState().setValue(two);
    EXPECT_FALSE(bar->segment(VaultTab::devices)->isBadgeLit());
    delete host;
}

TEST_P(VaultTabsTest, APersonalVaultShowsEveryTabAndChoosingOneEndsTheSelection)
{
    auto* screen = openVault();
    const QList<VaultTab> expected{VaultTab::credentials, VaultTab::payment, VaultTab::devices, VaultTab::contacts};
    EXPECT_EQ(screen->tabBar()->tabs(), expected);
    ASSERT_NE(screen->settingsButton(), nullptr);
    EXPECT_EQ(screen->settingsButton()->toolTip(), texts().access_settings());
    EXPECT_EQ(screen->selectedTab(), VaultTab::credentials);
    shot(QStringLiteral("60_vault_tabs"));
    SelectedCredentials::unselectAll();
    ASSERT_TRUE(screen->selectionBar()->isVisible());
    click(screen->tabBar()->segment(VaultTab::payment));
    EXPECT_EQ(screen->selectedTab(), VaultTab::payment);
    EXPECT_FALSE(SelectedCredentials::valueNotifier().value().has_value());
    EXPECT_FALSE(screen->selectionBar()->isVisible());
}

TEST_P(VaultTabsTest, TheOfflineNoticeIsForAnOrganisationVaultOfflineOrFromItsCopy)
{
    openVault();
    struct Case {
        bool pro;
        bool online;
        bool cache;
        bool shown;
    };
    const Case cases[] = {
        {false, true, false, false}, {false, false, false, false}, {false, true, true, false},
        {true, true, false, false},  {true, false, false, true},   {true, true, true, true},
    };
    const auto current = currentVault().value();
    auto* warning = new OfflineWarning(navigator()->top());
    for (const Case& c : cases) {
        setCurrentVault(current->index + (c.pro ? 1000 : 0), c.pro);
        connectivity().setValue(c.online);
        proCacheMode().setValue(c.cache);
        EXPECT_EQ(warning->isVisibleTo(navigator()->top()), c.shown)
            << "pro " << c.pro << " online " << c.online << " cache " << c.cache;
    }
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("!!!\u00a0")));
    connectivity().setValue(true);
    proCacheMode().setValue(false);
    setCurrentVault(current->index, false);
    delete warning;
}

INSTANTIATE_TEST_SUITE_P(Languages, VaultTabsTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
