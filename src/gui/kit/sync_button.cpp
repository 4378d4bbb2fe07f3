/*
 * Shows one of four looks on a tool button, offline, running, succeeded or failed, from two
 * observed values: the connectivity and the synchronisation state. Both subscriptions call the
 * same sync(), which reads both values afresh and rewrites icon, colour and wording together, so
 * it does not matter which value changed. A click goes to the callback given at construction,
 * unless a synchronisation is running at that moment.
 */
#include "gui/kit/sync_button.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/connectivity.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

namespace vornalis {

SyncButton::SyncButton(std::function<void()> forceSync, QWidget* parent) : QToolButton(parent)
{
    setFont(Theme::iconFont(24));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Pressed while a synchronisation runs, it does nothing. It stays enabled meanwhile: a disabled
    // button would hand the keyboard on to the next control of the bar.
    connect(this, &QToolButton::clicked, this, [forceSync] {
        if (synchronizationState().value() != SyncState::syncing) {
            forceSync();
        }
    });
    subscribe(this, synchronizationState(), [this] { sync(); });
    subscribe(this, connectivity(), [this] { sync(); });
    // Sets the first look here, without relying on a change of either value.
    sync();
}

void SyncButton::sync()
{
    const AppLocalizations& texts = l10n();
    QString name;
    QColor colour;
    char16_t icon = Icon::cloudDone;
    // Offline wins over the synchronisation state: a past success or failure is not shown without
    // a network.
    if (!connectivity().value()) {
        icon = Icon::cloudOff;
        name = texts.sync_offline();
        colour = Qt::gray;
        setEnabled(false);
    } else {
        switch (synchronizationState().value()) {
        case SyncState::syncing:
            icon = Icon::sync;
            name = texts.sync_syncing();
            colour = Theme::orange();
            break;
        case SyncState::success:
            icon = Icon::cloudDone;
            name = texts.sync_success();
            colour = Theme::teal();
            break;
        case SyncState::failure:
            icon = Icon::syncProblem;
            name = texts.sync_failure();
            colour = Theme::red();
            break;
        }
        setEnabled(true);
    }
    setText(iconText(icon));
    // QColor::name() gives "#rrggbb", so the offline grey becomes "color: #a0a0a4;".
    setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    setToolTip(name);
    setAccessibleName(name);
}

} // namespace vornalis
