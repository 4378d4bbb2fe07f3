/*
 * Lists past passwords as tiles in a scrolling column, in the order received. Each tile keeps its
 * own copy of the password and of the restore callback, so the screen stores neither. Showing and
 * hiding stays inside the tile, while restoring only calls back with the password and leaves the
 * rest to the caller.
 */
#include "gui/credentials/password_history_screen.h"

#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/tile_card.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QDateTime>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr char16_t kRestoreIcon = Icon::settingsBackupRestore;

// One past password: its date, the password hidden until shown, copy and restore.
class PasswordHistoryTile : public TileCard {
public:
    // The entry's date counts microseconds and Qt expects milliseconds, hence the division:
    // 5,000,000 becomes 5,000, five seconds after the epoch.
    PasswordHistoryTile(const PasswordHistoryEntry& entry, bool isLast,
                        const std::function<void(const QString&)>& onRestore, QWidget* parent)
        : TileCard(appLocale().toString(QDateTime::fromMSecsSinceEpoch(entry.date.microsecondsSinceEpoch() / 1000),
                                        QLocale::ShortFormat),
                   parent),
          m_password(entry.password)
    {
        const AppLocalizations& texts = l10n();
        m_eye = makeSmallIconButton(Icon::visibility, QString(), this);
        addTrailing(m_eye);
        addTrailing(new ClipboardButton(m_password, texts.password_label(), true, std::nullopt, this));
        auto* restore = makeSmallIconButton(kRestoreIcon, texts.restore_password(), this);
        restore->setEnabled(!isLast);
        addTrailing(restore);
        connect(m_eye, &QToolButton::clicked, this, [this] { setHidden(!m_hidden); });
        // entry is a reference that may not outlive the constructor, so the handler captures a
        // copy. onRestore is copied by its capture for the same reason.
        const QString password = entry.password;
        connect(restore, &QToolButton::clicked, this, [onRestore, password] { onRestore(password); });
        setTapAction([this] { setHidden(!m_hidden); });
        // m_hidden is already true, but this call fills in the masked value and the eye button's
        // state. It must come after m_eye is created.
        setHidden(true);
    }

private:
    // Masks the password, not the tile: this name hides QWidget::setHidden() within the class.
    void setHidden(bool hidden)
    {
        m_hidden = hidden;
        setValue(hidden ? hideCharacters(m_password) : m_password);
        setEyeButtonState(m_eye, hidden, l10n().password_label().toLower());
    }

    QString m_password;
    bool m_hidden = true;
    QToolButton* m_eye;
};

} // namespace

PasswordHistoryScreen::PasswordHistoryScreen(QList<PasswordHistoryEntry> entries,
                                             std::function<void(const QString&)> onRestore, QWidget* parent)
    : Screen(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(l10n().password_history(), true, this));
    auto* scroll = makePageScrollArea(this);
    auto* column = new QWidget(scroll);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(8, 8, 8, 64);
    rows->setSpacing(8);
    for (int i = 0; i < entries.size(); ++i) {
        // Only the last entry has restore disabled: index 2 of three, or the sole entry of a list
        // of one. An empty list gives no tiles.
        auto* tile = new PasswordHistoryTile(entries[i], i == entries.size() - 1, onRestore, column);
        rows->addWidget(tile);
    }
    rows->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
}

} // namespace vornalis
