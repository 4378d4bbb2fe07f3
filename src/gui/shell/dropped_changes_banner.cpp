/*
 * Mirrors the shared map `changesDroppedAtLock()`, from vault index to number of lost changes, as
 * one line per vault. Any change to the map runs `sync`, which rewrites the text, notifies the
 * desktop of what is new and shows or hides the bar. The close button only empties the map; the
 * bar then hides through that same path.
 */
#include "gui/shell/dropped_changes_banner.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/services/service_locator.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/desktop_session.h"
#include "gui/shell/warning_bar.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace vornalis {

DroppedChangesBanner::DroppedChangesBanner(QWidget* parent) : QFrame(parent)
{
    QHBoxLayout* row = makeWarningBarRow(this, QStringLiteral("droppedChangesBanner"), Theme::red());
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Vault names come from their owners and organisations: shown as written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::textFont(14, QFont::Bold));
    m_close = makeIconButton(Icon::close, l10n().changes_dropped_dismiss(), this);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, [] { changesDroppedAtLock().setValue({}); });
    subscribe(this, changesDroppedAtLock(), [this] { sync(); });
    // Picks up changes that were dropped before the bar existed.
    sync();
}

QString DroppedChangesBanner::shownText() const { return m_text->text(); }

QString DroppedChangesBanner::sentence(std::int64_t index, int count)
{
    const AppLocalizations& texts = l10n();
    const std::optional<VaultPublicDescription> vault = vaultDTOWithId(index);
    // A vault that is no longer found still gets its sentence, with an empty name.
    const QString name = vault ? vaultDisplayName(*vault) : QString();
    return count == 1 ? texts.changes_dropped_one(name) : texts.changes_dropped_other(QString::number(count), name);
}

void DroppedChangesBanner::sync()
{
    const QMap<std::int64_t, int> dropped = changesDroppedAtLock().value();
    QStringList lines;
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        lines.append(sentence(it.key(), it.value()));
        // Told once per lock: the changes it dropped now, not those told before.
        const int untold = it.value() - m_told.value(it.key());
        // With 2 told before and 5 now, the notification says 3 while the bar says 5. A vault not
        // told of yet counts from 0. The session is looked up first because `desktopSession()`
        // throws when none is installed.
        if (untold > 0 && ServiceLocator::instance().find<DesktopSession>()) {
            desktopSession().showNotification(l10n().changes_dropped_title(), sentence(it.key(), untold));
        }
    }
    // Must follow the loop, which compares with the old counts. Closing the bar stores an empty
    // map here, so later counts start again from 0.
    m_told = dropped;
    m_text->setText(lines.join(QLatin1Char('\n')));
    setAccessibleName(m_text->text());
    setVisible(!dropped.isEmpty());
}

} // namespace vornalis
