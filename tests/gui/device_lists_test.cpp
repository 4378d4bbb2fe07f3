// The device lists drawn from the shared device values, in English and French: the last activity
// that follows the application's clock minute by minute, a device without a status, the menu only
// on other devices, the warning for a single device; the organisation list's loading, error and
// list states, its rename and revoke dialogs.
#include "gui_fixture.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "gui/devices/device_lists.h"
#include "gui/l10n/short_date.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/loading_overlay.h"
#include "gui/vaults/vault_list_screen.h"
#include "support/manual_time_source.h"

#include <QLineEdit>

#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace vornalis::test {
namespace {

class DeviceListsTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        startApp(QLocale(QString::fromLatin1(GetParam())));
        waitForScreen<VaultListScreen>();
    }
    template <typename View>
    View* showView()
    {
        auto* view = new View(navigator()->top());
        view->setAutoFillBackground(true);
        view->setGeometry(navigator()->top()->rect());
        view->show();
        return view;
    }
    static QToolButton* menuButton(QWidget* tile)
    {
        return tile->findChild<QToolButton*>(QStringLiteral("deviceMenu"));
    }
    static QStringList menuEntries(QWidget* tile)
    {
        QStringList entries;
        for (QAction* action : menuButton(tile)->findChild<QMenu*>()->actions()) {
            entries.append(action->text());
        }
        return entries;
    }
};

TEST_P(DeviceListsTest, PersonalTilesFollowTheClockAndShowAMissingStatus)
{
    auto time = ManualTimeSource::install();
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(time->now().time_since_epoch()).count();
    persoDeviceListState().setValue({PersoDeviceState{1, QStringLiteral("Desk"), QStringLiteral("7.2.0"), {}}});
    persoDeviceStatusesState().setValue(
        {DeviceStatus{1, QStringLiteral("7.2.0"), false, DateTime::fromMillisecondsSinceEpoch(now - 86'400'000LL * 3),
                      DateTime::fromMillisecondsSinceEpoch(now - 30'000)}});
    auto* view = showView<PersoDeviceListView>();
    QWidget* desk = view->tileOf(1);
    ASSERT_NE(desk, nullptr);
    EXPECT_TRUE(view->dangerTile()->isVisible());
    EXPECT_TRUE(showsText(desk, texts().device_last_active() + texts().ago_moment()));
    EXPECT_TRUE(showsText(desk, texts().device_app_version() + QStringLiteral("7.2.0")));

    // The wording moves on with the minutes, only when the minute is up.
    time->advance(std::chrono::seconds(59));
    EXPECT_TRUE(showsText(desk, texts().device_last_active() + texts().ago_moment()));
    time->advance(std::chrono::minutes(5));
    EXPECT_TRUE(showsText(desk, texts().device_last_active() + texts().ago_minutes(QStringLiteral("6"))));

    // A second device, without a status yet: no dates, "Missing status"; the warning goes away.
    // Neither is this device (no vault is open), so both have the one entry "Revoke device".
    persoDeviceListState().setValue({PersoDeviceState{1, QStringLiteral("Desk"), QStringLiteral("7.2.0"), {}},
                                     PersoDeviceState{4, QStringLiteral("Phone"), QStringLiteral("7.2.0"), {}}});
    QWidget* phone = view->tileOf(4);
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(showsText(phone, texts().device_missing_status()));
    EXPECT_FALSE(showsText(phone, texts().device_last_active() + texts().ago_moment()));
    EXPECT_FALSE(view->dangerTile()->isVisible());
    EXPECT_EQ(menuEntries(phone), QStringList{texts().revoke_device()});
    EXPECT_EQ(menuButton(phone)->accessibleName(), texts().device_menu(QStringLiteral("Phone")));

    // A status coming for the phone remakes its tile only: the desk's stays as it was.
    persoDeviceStatusesState().setValue(
        {persoDeviceStatusesState().value().first(),
         DeviceStatus{4, QStringLiteral("7.3.0"), false, DateTime::fromMillisecondsSinceEpoch(now - 86'400'000LL),
                      DateTime::fromMillisecondsSinceEpoch(now - 30'000)}});
    EXPECT_EQ(view->tileOf(1), desk);
    phone = view->tileOf(4);
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(showsText(phone, texts().device_app_version() + QStringLiteral("7.3.0")));
    EXPECT_FALSE(showsText(phone, texts().device_missing_status()));

    // The text of the dates is the language's short numeric one.
    const DateTime date = DateTime::fromParts(2026, 3, 7, 12);
    EXPECT_EQ(shortDateText(date),
              QString::fromLatin1(std::string_view(GetParam()) == "en" ? "3/7/2026" : "07/03/2026"));
    persoDeviceListState().setValue({});
    persoDeviceStatusesState().setValue({});
}

TEST_P(DeviceListsTest, OrganisationListLoadsFailsAndAsksBeforeRevokingTheOnlyDevice)
{
    isLoadingProDevices().setValue(true);
    proDevicesError().setValue(false);
    proDevices().setValue({});
    auto* view = showView<ProDeviceListView>();
    EXPECT_NE(view->findChild<Spinner*>(), nullptr);
    EXPECT_FALSE(view->dangerTile()->isVisible()) << "a list still loading is not a single device";

    isLoadingProDevices().setValue(false);
    proDevicesError().setValue(true);
    EXPECT_TRUE(waitFor([&] { return showsText(view, texts().browser_unknown_error()); }));
    EXPECT_TRUE(showsText(view, texts().an_error_occured()));
    EXPECT_NE(button(view, texts().pdf_retry()), nullptr);

    ProAuthorizedDevice laptop;
    laptop.deviceName = QStringLiteral("Laptop");
    laptop.deviceId = QStringLiteral("device-1");
    laptop.deviceType = QStringLiteral("desktop");
    laptop.osNameAndVersion = QStringLiteral("Debian 12");
    laptop.appVersion = QStringLiteral("7.2.0");
    laptop.createdAt = DateTime::fromParts(2026, 3, 7, 12);
    proDevices().setValue({laptop});
    proDevicesError().setValue(false);
    QWidget* tile = view->tileOf(QStringLiteral("device-1"));
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(waitFor([&] { return tile->isVisible(); }));
    EXPECT_TRUE(view->dangerTile()->isVisible());
    EXPECT_TRUE(showsText(view->dangerTile(), texts().pro_devices_danger()));
    EXPECT_TRUE(showsText(tile, texts().device_os() + QStringLiteral("Debian 12")));
    EXPECT_TRUE(showsText(tile, texts().device_type() + QStringLiteral("desktop")));
    EXPECT_TRUE(showsText(tile, texts().device_added_on() + shortDateText(laptop.createdAt)));
    EXPECT_EQ(menuEntries(tile), (QStringList{texts().edit_device_name(), texts().revoke_device()}));
    shot(QStringLiteral("83_devices_organisation"));

    // A cancelled rename asks nothing of the server and changes nothing.
    QMenu* menu = menuButton(tile)->findChild<QMenu*>();
    menu->actions()[0]->trigger();
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    EXPECT_EQ(root()->topDialog()->findChild<QLineEdit*>()->text(), QStringLiteral("Laptop"));
    click(button(root()->topDialog(), texts().dialog_cancel()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_TRUE(toasts().isEmpty());

    // The only device: the revoke dialog warns that the password can no longer be reset.
    menu->actions()[1]->trigger();
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() != nullptr; }));
    // The warning sits after its icon.
    const QList<QLabel*> labels = root()->topDialog()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->text().endsWith(texts().revoke_pro_only_device_warning());
    }));
    EXPECT_TRUE(showsText(root()->topDialog(), texts().revoke_pro_device_message()));
    EXPECT_NE(button(root()->topDialog(), texts().revoke_label()), nullptr);
    click(button(root()->topDialog(), texts().dialog_cancel()));
    ASSERT_TRUE(waitFor([&] { return root()->topDialog() == nullptr; }));
    EXPECT_TRUE(toasts().isEmpty()) << "a refused revocation says nothing";
    resetProDevices();
}

INSTANTIATE_TEST_SUITE_P(Languages, DeviceListsTest, ::testing::Values("en", "fr"));

} // namespace
} // namespace vornalis::test
