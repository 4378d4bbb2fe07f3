/*
 * Builds the devices page of the open vault: a shared frame with a column of tiles, filled from
 * the personal or the organisation model. The models call back for a tile per row, and the tiles'
 * menus start the revoke and rename stories, whose results come back as notifications. Nothing
 * here edits the rows: a change reaches the screen through the app-wide values and the models. The
 * personal list also rewords its last-activity lines on a repeating timer, while the organisation
 * list shows a spinner or an error box under its rows according to the model's status.
 */
#include "gui/devices/device_lists.h"
#include "gui/devices/devices.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/stories/perso_devices/revoke_perso_device_story.h"
#include "business_logic/stories/pro_vault/pro_device_stories.h"
#include "business_logic/stories/pro_vault/pro_setup_story.h"
#include "gui/devices/device_list_models.h"
#include "gui/devices/device_pairing_screens.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/icon_buttons.h"
#include "gui/kit/notifications.h"
#include "gui/kit/row_widget_column.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/relative_time.h"
#include "gui/l10n/short_date.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/loading_overlay.h"
#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"
#include "gui/shell/url_dialog.h"
#include "gui/theme/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace vornalis {

namespace {

constexpr auto kLastActiveRefresh = std::chrono::seconds(60);

// Read from the application's time source, not the system clock, and in milliseconds since the
// epoch, the unit that relativeTimeText() is given for the activity itself.
std::int64_t deviceListNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(timeSource().now().time_since_epoch()).count();
}

// Also handed to RowWidgetColumn as a function that makes the dividers between tiles, so its
// signature must keep fitting that use.
QFrame* deviceDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::lightGrey().darker(115).name()));
    return line;
}

// A device tile: the devices icon, the name in bold with "(current)" for this device, the lines
// below it, and the menu button at the end (none when `menu` is null).
class DeviceTile : public QFrame {
public:
    DeviceTile(const QString& name, bool isCurrent, QWidget* parent) : QFrame(parent)
    {
        const AppLocalizations& texts = l10n();
        setAccessibleName(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 8, 8);
        row->setSpacing(16);
        auto* icon = new QLabel(iconText(Icon::devices), this);
        icon->setFont(Theme::iconFont(28));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        m_lines = new QVBoxLayout;
        m_lines->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(0);
        m_title = makeLabel(TextRole::Body, name, this, LabelFlow::OneLine);
        m_title->setFont(Theme::textFont(14, QFont::Bold));
        titleRow->addWidget(m_title);
        if (isCurrent) {
            auto* current = new QLabel(QStringLiteral(" (") + texts.device_current() + QLatin1Char(')'), this);
            current->setFont(Theme::textFont(14, QFont::Bold));
            Theme::setTextRole(current, TextRole::Accent);
            titleRow->addWidget(current);
        }
        // Takes the spare width, so that the "(current)" mark stays right behind the name.
        titleRow->addStretch(1);
        m_lines->addLayout(titleRow);
        row->addLayout(m_lines, 1);
        // Kept so that addMenu() can append to the outer row later; the lines hold its stretch,
        // which pushes the button to the far end.
        m_trailing = row;
    }

    // Lines show in the order of the calls, below the title.
    QLabel* addLine(const QString& text, TextRole role = TextRole::Body)
    {
        QLabel* line = makeLabel(role, text, this);
        m_lines->addWidget(line);
        return line;
    }

    // The menu belongs to the button and the button to the tile, so both go when the tile is
    // remade. The caller fills the returned menu with its own actions.
    QMenu* addMenu(const QString& deviceName)
    {
        auto* button = makeIconButton(Icon::moreVert, l10n().device_menu(deviceName), this);
        button->setObjectName(QStringLiteral("deviceMenu"));
        auto* menu = new QMenu(button);
        menu->setObjectName(QStringLiteral("deviceMenuEntries"));
        menu->setAccessibleName(l10n().device_menu(deviceName));
        openMenuOnPress(button, menu);
        m_trailing->addWidget(button, 0, Qt::AlignVCenter);
        return menu;
    }

    // The line of the last activity, whose wording follows the clock.
    void addLastActive(const DateTime& activeAt)
    {
        // The label starts empty and is filled by the same refresh that later rewords it, so the
        // text is put together in one place.
        m_lastActive = addLine(QString());
        m_activeAt = activeAt;
        refreshLastActive(deviceListNowMs());
    }

    void refreshLastActive(std::int64_t nowMs)
    {
        // A tile whose device has no known status never got this line, yet the periodic refresh
        // still calls it.
        if (m_lastActive) {
            m_lastActive->setText(l10n().device_last_active()
                                  + relativeTimeText(m_activeAt.millisecondsSinceEpoch(), nowMs));
        }
    }

private:
    QLabel* m_title;
    QLabel* m_lastActive = nullptr;
    // Has a meaning only once addLastActive() has set m_lastActive too.
    DateTime m_activeAt;
    QVBoxLayout* m_lines;
    QHBoxLayout* m_trailing;
};

// The name is taken by value because the coroutine is suspended while the dialog is open and must
// own what it uses.
QCoro::Task<bool> confirmPersoRevocation(QString deviceName)
{
    const AppLocalizations& texts = l10n();
    auto asking = showConfirmationDialog(Question::revokePersonalDevice, texts.dialog_cancel(),
                                         texts.revoke_perso_device_message(), texts.revoke_label().toUpper(),
                                         texts.revoke_device_title(deviceName));
    co_return co_await std::move(asking);
}

QCoro::Task<bool> confirmProRevocation(QString deviceName, bool isCurrent, bool isOnlyDevice)
{
    const AppLocalizations& texts = l10n();
    // The two flags add up. For the only device, being this one, the message gets a second line
    // about the disconnection and the dialog gets the separate warning; for another device among
    // several, the message stands alone.
    QString message = texts.revoke_pro_device_message();
    if (isCurrent) {
        message += QLatin1Char('\n') + texts.revoke_pro_device_disconnected();
    }
    std::optional<QString> warning;
    if (isOnlyDevice) {
        warning = texts.revoke_pro_only_device_warning();
    }
    // The organisation's confirm button reads as written, not in capitals.
    auto asking = showConfirmationDialog(Question::revokeOrganisationDevice, texts.dialog_cancel(), message,
                                         texts.revoke_label(), texts.revoke_device_title(deviceName), warning);
    co_return co_await std::move(asking);
}

// Works on its own copy of the device, since the tile that started it can be remade while the
// dialog is open. Both the new name and the rename itself are awaited in turn.
QCoro::Task<void> renameProDevice(ProAuthorizedDevice device)
{
    const AppLocalizations& texts = l10n();
    auto asking = showTextEditionDialog(texts.type_new_device_name(), device.deviceName);
    const std::optional<QString> name = co_await std::move(asking);
    // No value means the dialog was left without an answer: the story is not started and nothing
    // is notified.
    if (!name) {
        co_return;
    }
    auto renaming = storyEditProDeviceName(
        device, *name, [] { showFailedWithReason(l10n().cannot_rename_device() + l10n().an_error_occured()); },
        [] { VornalisNotifications::success(l10n().device_done()); });
    co_await std::move(renaming);
}

// Builds the tile from the row as it is now. With a status it gets the date added, the last
// activity and the app version; without one, a single warning line takes their place.
QWidget* makePersoDeviceTile(const PersoDeviceRow& row, QWidget* parent)
{
    const AppLocalizations& texts = l10n();
    const PersoDeviceState& device = row.device;
    auto* tile = new DeviceTile(device.name, row.isCurrent, parent);
    tile->setObjectName(QStringLiteral("device-%1").arg(device.index));
    if (const std::optional<DeviceStatus>& status = row.status) {
        tile->addLine(texts.device_added_on() + shortDateText(status->createdAt));
        tile->addLastActive(status->activeAt);
        tile->addLine(texts.device_app_version() + status->appVersion);
    } else {
        tile->addLine(texts.device_missing_status(), TextRole::Warning);
    }
    // This device is never revoked from its own list.
    if (!row.isCurrent) {
        QMenu* menu = tile->addMenu(device.name);
        QAction* revoke =
            menu->addAction(Theme::glyphIcon(Icon::removeCircleOutline, Theme::red()), texts.revoke_device());
        // The device is captured by value, as the row reference is only sure to hold during this
        // call. With the tile as context, the connection ends when the tile is deleted.
        QObject::connect(revoke, &QAction::triggered, tile, [device] {
            storyRevokePersoDevice(
                device, [](const QString& name) { showFailedWithReason(l10n().cannot_revoke_device(name)); },
                [] { VornalisNotifications::success(l10n().device_done()); },
                [name = device.name] { return confirmPersoRevocation(name); });
        });
    }
    return tile;
}

// Unlike the personal tile, this one has its menu for the current device as well. The flags are
// copied out of the row for the revoke action, which runs long after the row reference was handed
// in.
QWidget* makeProDeviceTile(const ProDeviceRow& row, QWidget* parent)
{
    const AppLocalizations& texts = l10n();
    const ProAuthorizedDevice& device = row.device;
    const bool isCurrent = row.isCurrent;
    const bool isOnlyDevice = row.isOnlyDevice;
    auto* tile = new DeviceTile(device.deviceName, isCurrent, parent);
    tile->setObjectName(QStringLiteral("proDevice"));
    // All these tiles share one object name, so the identifier is kept as a property to tell them
    // apart.
    tile->setProperty("deviceId", device.deviceId);
    tile->addLine(texts.device_type() + device.deviceType);
    tile->addLine(texts.device_os() + device.osNameAndVersion);
    tile->addLine(texts.device_app_version() + device.appVersion);
    tile->addLine(texts.device_added_on() + shortDateText(device.createdAt));
    QMenu* menu = tile->addMenu(device.deviceName);
    QAction* edit = menu->addAction(Theme::glyphIcon(Icon::pencil, Theme::blue()), texts.edit_device_name());
    QAction* revoke = menu->addAction(Theme::glyphIcon(Icon::removeCircleOutline, Theme::red()), texts.revoke_device());
    QObject::connect(edit, &QAction::triggered, tile, [device] { renameProDevice(device); });
    // The flags are those of the moment the tile was made. They stay right because they are part
    // of the row, so a change in them makes the rows differ.
    QObject::connect(revoke, &QAction::triggered, tile, [device, isCurrent, isOnlyDevice] {
        RevokeProDeviceCallbacks callbacks;
        callbacks.onError = [](QString name) { showFailedWithReason(l10n().cannot_revoke_device(name)); };
        // The navigator is looked up when the callback runs, not when it is made, and may be null
        // by then.
        callbacks.onThisDeviceRevoked = [] {
            if (Navigator* shown = windowNavigator()) {
                shown->popToRoot();
            }
        };
        callbacks.onSuccess = [] { VornalisNotifications::success(l10n().device_done()); };
        callbacks.confirm = [name = device.deviceName, isCurrent, isOnlyDevice] {
            return confirmProRevocation(name, isCurrent, isOnlyDevice);
        };
        storyRevokeProDevice(device, std::move(callbacks));
    });
    return tile;
}

} // namespace

QWidget* makeDeviceDangerTile(const QString& text, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("deviceDanger"));
    // The background is tied to the object name, so it paints the frame alone and is not repeated
    // on the labels inside; the white colour is meant for both the icon and the text.
    tile->setStyleSheet(QStringLiteral("QFrame#deviceDanger { background: #F6A400; border-radius: 4px; }"
                                       " QLabel { color: white; }"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* icon = new QLabel(iconText(Icon::warning), tile);
    icon->setFont(Theme::iconFont(24));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* label = new QLabel(text, tile);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    tile->setAccessibleName(text);
    return tile;
}

DeviceListFrame::DeviceListFrame(const QString& intro, const QString& danger, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(8);
    auto* introLabel = new QLabel(intro, this);
    introLabel->setWordWrap(true);
    introLabel->setContentsMargins(16, 0, 16, 0);
    outer->addWidget(introLabel);
    m_danger = makeDeviceDangerTile(danger, this);
    auto* dangerRow = new QHBoxLayout;
    dangerRow->setContentsMargins(16, 0, 16, 0);
    dangerRow->addWidget(m_danger);
    outer->addLayout(dangerRow);
    outer->addWidget(deviceDivider(this));
    auto* scroll = makePageScrollArea(this, PageScrolling::downOnly);
    m_columnWidget = new QWidget(scroll);
    m_column = new QVBoxLayout(m_columnWidget);
    // Room below the last tile, so that the floating button never hides it.
    m_column->setContentsMargins(0, 0, 0, 128);
    m_column->setSpacing(0);
    // This stretch keeps the tiles at the top when they are few. It must stay the last item of the
    // column, as setStatusWidget() counts on it.
    m_column->addStretch(1);
    scroll->setWidget(m_columnWidget);
    outer->addWidget(scroll, 1);

    // Put in no layout, because it floats over the scrolled column; placeConnectButton() sets its
    // position.
    m_connect = makeIconButton(Icon::add, l10n().connect_new_device(), this, 28);
    m_connect->setObjectName(QStringLiteral("connectNewDevice"));
    m_connect->setFixedSize(56, 56);
    // A radius of 28 on a 56 pixel square makes a circle. The border is there but transparent
    // without focus, so that gaining focus only changes its colour and not the size of the
    // content.
    m_connect->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 28px;"
                                            " border: 3px solid transparent; }"
                                            " QToolButton:focus { border-color: %2; }")
                                 .arg(Theme::teal().name(), Theme::blue().name()));
    m_connect->raise();
    // The frame serves both kinds of vault, so it listens to the values of both and lets
    // needsMoreDevices() decide.
    subscribe(this, persoDeviceListState(), [this] { refreshDanger(); });
    subscribe(this, proDevices(), [this] { refreshDanger(); });
    subscribe(this, isLoadingProDevices(), [this] { refreshDanger(); });
    subscribe(this, proDevicesError(), [this] { refreshDanger(); });
    refreshDanger();
}

// The tile is only hidden or shown, never removed, so dangerTile() stays valid for the life of the
// frame.
void DeviceListFrame::refreshDanger() { m_danger->setVisible(needsMoreDevices()); }

// The model and anything `makeTile` uses must exist before the call and outlive the column, which
// keeps the function to make tiles for later rows.
RowWidgetColumn* DeviceListFrame::showRows(QAbstractItemModel* model,
                                           std::function<QWidget*(int row, QWidget* parent)> makeTile)
{
    auto* rows = new RowWidgetColumn(model, m_columnWidget, m_column, std::move(makeTile), &deviceDivider);
    // New tiles come last to the keyboard until put back in the order they show.
    const auto chain = [rows] { chainTabOrder(nullptr, rows->tabStops(), nullptr); };
    connect(rows, &RowWidgetColumn::rowsChanged, this, chain);
    // Covers the tiles that were made in the constructor of the column, before the connection
    // above could hear of them.
    chain();
    return rows;
}

// Takes over the widget it is given and disposes of the former one; null just clears the place.
void DeviceListFrame::setStatusWidget(QWidget* widget)
{
    if (m_status) {
        m_column->removeWidget(m_status);
        // Hidden at once because deleteLater() waits for the event loop. Deleting directly would
        // be unsafe: the retry button sits in such a widget, and its click can lead back here
        // while its own signal is still being handled.
        m_status->hide();
        m_status->deleteLater();
    }
    m_status = widget;
    if (widget) {
        // Under the rows, above the closing stretch.
        m_column->insertWidget(m_column->count() - 1, widget);
        widget->show();
    }
}

// No layout moves the floating button, so each change of size has to do it.
void DeviceListFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeConnectButton();
}

void DeviceListFrame::placeConnectButton()
{
    // Leaves 24 pixels to the right and below. In a frame of 400 by 600 the 56 pixel button lands
    // at 320, 520. It thus covers the lowest 80 pixels, less than the 128 left free under the last
    // tile.
    m_connect->move(width() - m_connect->width() - 24, height() - m_connect->height() - 24);
    m_connect->raise();
}

PersoDeviceListView::PersoDeviceListView(QWidget* parent)
    : DeviceListFrame(l10n().perso_devices_intro(), l10n().perso_devices_danger(), parent)
{
    connect(connectButton(), &QToolButton::clicked, this,
            [] { navigateTo(std::make_unique<ConnectNewDeviceScreen>()); });
    // Must come before showRows(), whose tile function reads m_model as soon as a tile is made.
    m_model = new PersoDeviceListModel(this);
    m_rows = showRows(m_model,
                      [this](int row, QWidget* parent) { return makePersoDeviceTile(*m_model->rowAt(row), parent); });
    scheduleRefresh();
}

// Each call is good for one refresh, so the callback asks for the next one after doing its work.
// m_minute owns the pending call.
void PersoDeviceListView::scheduleRefresh()
{
    // The application's time source, so that the minutes pass on its clock; the call dies with
    // the view.
    m_minute = timeSource().callAfter(std::chrono::milliseconds(kLastActiveRefresh), [guard = QPointer(this)] {
        if (guard) {
            guard->refreshTimes();
            guard->scheduleRefresh();
        }
    });
}

QWidget* PersoDeviceListView::tileOf(std::int64_t deviceIndex) const
{
    // Goes from index to key to row to widget, with the key made by the same function the model
    // uses for its rows.
    return m_rows->widgetAt(m_model->rowOf(PersoDeviceListModel::keyOfDevice(deviceIndex)));
}

void PersoDeviceListView::refreshTimes()
{
    // Read once, so that all tiles are worded against the same moment.
    const std::int64_t now = deviceListNowMs();
    for (QWidget* tile : m_rows->widgets()) {
        // The cast holds because makePersoDeviceTile() is the only source of tiles in this column
        // and returns a DeviceTile each time. Another kind of widget there would make this
        // undefined behaviour.
        static_cast<DeviceTile*>(tile)->refreshLastActive(now);
    }
}

ProDeviceListView::ProDeviceListView(QWidget* parent)
    : DeviceListFrame(l10n().pro_devices_intro(), l10n().pro_devices_danger(), parent)
{
    connect(connectButton(), &QToolButton::clicked, this, [] {
        // The vault is read at the click, not when the view is built; without one the click does
        // nothing.
        const auto vault = currentVault().value();
        if (vault) {
            showUrlDialog(ProSetupStory::buildProSetupUrl(vault->index));
        }
    });
    m_model = new ProDeviceListModel(this);
    m_rows =
        showRows(m_model, [this](int row, QWidget* parent) { return makeProDeviceTile(*m_model->rowAt(row), parent); });
    connect(m_model, &ProDeviceListModel::statusChanged, this, &ProDeviceListView::refreshStatus);
    // The model already followed its values in its constructor, before the connection above, so a
    // status signalled then was missed and has to be fetched here.
    refreshStatus();
}

QWidget* ProDeviceListView::tileOf(const QString& deviceId) const { return m_rows->widgetAt(m_model->rowOf(deviceId)); }

// Gives each status its widget under the rows. Since the model signals real changes only, a
// spinner is not replaced by a new one while loading goes on.
void ProDeviceListView::refreshStatus()
{
    const AppLocalizations& texts = l10n();
    switch (m_model->status()) {
    case ProDeviceListModel::Status::loading:
        setStatusWidget(new Spinner(Theme::blue(), column()));
        return;
    case ProDeviceListModel::Status::error: {
        auto* box = new QWidget(column());
        auto* lines = new QVBoxLayout(box);
        for (const QString& text : {texts.browser_unknown_error(), texts.an_error_occured()}) {
            auto* label = new QLabel(text, box);
            label->setAlignment(Qt::AlignCenter);
            Theme::setTextRole(label, TextRole::Danger);
            lines->addWidget(label);
        }
        auto* retry = new QPushButton(texts.pdf_retry(), box);
        // The click only starts the fetch. The box gives way when the app-wide values change and
        // the model passes that on as a new status.
        connect(retry, &QPushButton::clicked, this, [] { fetchProDevices(); });
        lines->addWidget(retry, 0, Qt::AlignCenter);
        setStatusWidget(box);
        return;
    }
    case ProDeviceListModel::Status::list:
        setStatusWidget(nullptr);
        return;
    }
}

// The kind of page is chosen once, from the vault of the moment, and does not follow a later
// change. Having no vault leads to the personal list, like a vault that is not an organisation's.
QWidget* makeDevicesPage(QWidget* parent)
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (vault && vault->isPro) {
        return new ProDeviceListView(parent);
    }
    return new PersoDeviceListView(parent);
}

} // namespace vornalis
