// The vault password settings warn in the striped warning panel when other devices of the vault
// use another master password, listing them, in English and in French; without such a device no
// panel shows.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/shared_vault/perso_shared_vault_services.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_services.h"
#include "gui/kit/warning_container.h"
#include "gui/settings/vault_password_screen.h"
#include "gui/vaults/vault_list_screen.h"

namespace vornalis::test {
namespace {

// The application's own services, except that the devices using another master password are the
// test's (comparing passwords across devices needs devices paired with their own passwords).
class DevicesWithOtherPassword final : public TrustedContactServices {
public:
    DevicesWithOtherPassword() : TrustedContactServices(std::make_shared<PersoSharedVaultServices>()) {}
    QStringList getDevicesHavingOtherMasterPassword(const PersoVaultOrchestrator&) const override { return names; }
    QStringList names;
};

class VaultPasswordWarningTest : public GuiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VaultPasswordWarningTest, DevicesUsingAnotherPasswordAreListedInTheStripedPanel)
{
    startApp(QLocale(QString::fromLatin1(GetParam())));
    ASSERT_NE(waitForScreen<VaultListScreen>(), nullptr);
    auto devices = std::make_shared<DevicesWithOtherPassword>();
    installSharedVaultServices(devices);
    auto vault = createPersonalVault(QStringLiteral("Test"));
    await(vault->registerPassword(QStringLiteral("This-device-pass-4410!")));
    navigator()->navigateTo(std::make_unique<VaultPasswordScreen>());
    auto* screen = waitForScreen<VaultPasswordScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<WarningContainer*>(), nullptr) << "no device uses another password yet";

    devices->names = {QStringLiteral("Laptop"), QStringLiteral("Phone")};
    vaultStateDidUpdate();
    WarningContainer* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = screen->findChild<WarningContainer*>()) && panel->isVisible(); }));
    // The warning and one line per device, as the panel's content, nowhere else on the screen.
    const QString warning = texts().devices_with_other_password_warning() + QStringLiteral("\nLaptop\nPhone");
    auto* content = qobject_cast<QLabel*>(panel->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text(), warning);
    EXPECT_TRUE(content->isVisible());
    int shown = 0;
    for (auto* label : screen->findChildren<QLabel*>()) {
        shown += label->isVisible() && label->text().contains(texts().devices_with_other_password_warning());
    }
    EXPECT_EQ(shown, 1);
    // 80 % of the window's width, centred, and it follows the window.
    EXPECT_EQ(panel->width(), WarningContainer::widthIn(window->width()));
    const QRect area = panel->parentWidget()->contentsRect();
    EXPECT_LE(std::abs((panel->geometry().center().x() - area.center().x())), 1);
    window->resize(820, 600);
    EXPECT_TRUE(waitFor([&] { return panel->width() == WarningContainer::widthIn(820); }));
    // The buttons still follow it.
    EXPECT_NE(button(screen, texts().edit_master_password()), nullptr);
    shot(QStringLiteral("79_vault_password_other_devices"));
}

INSTANTIATE_TEST_SUITE_P(Languages, VaultPasswordWarningTest, ::testing::Values("en_GB", "fr_FR"),
                         [](const auto& info) { return std::string(info.param).substr(0, 2); });

} // namespace
} // namespace vornalis::test
