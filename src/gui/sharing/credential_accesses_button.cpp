#include "gui/sharing/credential_accesses_button.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/stories/shared_vault/shared_folder_stories.h"
#include "gui/l10n/l10n.h"
#include "gui/sharing/perso_shared_vault_screen.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"
#include "gui/kit/subscribe.h"

#include <QPainter>

namespace vornalis {

namespace {

constexpr int kGroupSize = 22;
constexpr int kBadgeSize = 14;

} // namespace

AccessesLook accessesLook(const QString& elementId, bool isOwner)
{
    const AppLocalizations& texts = l10n();
    AccessesLook look;
    look.name = isOwner ? texts.manage_access() : texts.see_accesses();
    if (!isOwner) {
        return look;
    }
    std::optional<int> count;
    try {
        count = useSharedVaultRecipientCount(elementId);
    } catch (const std::exception&) {
        // No current vault, or an element outside shared vaults: nothing to count.
    }
    if (count) {
        look.badge = *count < 2;
        if (*count > 1) {
            look.others = QStringLiteral("+") + QString::number(*count - 1);
        }
    }
    return look;
}

void openSharedVaultAccesses(const QString& elementId, const std::optional<QString>& name)
{
    const auto vault = currentVault().value();
    if (!windowNavigator() || !vault) {
        return;
    }
    std::unique_ptr<Screen> screen;
    if (!vault->isPro) {
        screen = std::make_unique<PersoSharedVaultInfosScreen>(elementId, name);
    } else if (const SharedVaultInfosScreenFactory factory = proSharedVaultInfosScreen()) {
        screen = factory(elementId, name);
    }
    if (screen) {
        navigateTo(std::move(screen));
    }
}

CredentialAccessesButton::CredentialAccessesButton(QString elementId, bool isOwner, std::optional<QString> name,
                                                   std::optional<QColor> iconColour, QWidget* parent)
    : QToolButton(parent), m_elementId(std::move(elementId)), m_isOwner(isOwner), m_name(std::move(name)),
      m_colour(iconColour.value_or(Theme::blue()))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { openSharedVaultAccesses(m_elementId, m_name); });
    // The count follows the open vault's state (and an organisation's published counts).
    subscribe(this, vaultStateUpdateCounter(), [this] { refresh(); });
    refresh();
}

void CredentialAccessesButton::refresh()
{
    m_look = accessesLook(m_elementId, m_isOwner);
    setToolTip(m_look.name);
    setAccessibleName(m_look.name);
    setAccessibleDescription(m_look.others);
    updateGeometry();
    update();
}

QSize CredentialAccessesButton::sizeHint() const
{
    const int others = m_look.others.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_look.others) + 4;
    return {kGroupSize + 12 + others, kGroupSize + 12};
}

void CredentialAccessesButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect icon(6, (height() - kGroupSize) / 2, kGroupSize, kGroupSize);
    painter.setFont(Theme::iconFont(kGroupSize));
    painter.setPen(m_colour);
    painter.drawText(icon, Qt::AlignCenter, iconText(Icon::group));
    if (!m_look.others.isEmpty()) {
        painter.setFont(font());
        painter.drawText(QRect(icon.right() + 3, 0, width() - icon.right() - 3, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, m_look.others);
    }
    if (m_look.badge) {
        const QRect badge(icon.right() - kBadgeSize / 2, icon.top() - 2, kBadgeSize, kBadgeSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::orange());
        painter.drawEllipse(badge);
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(10);
        painter.setFont(bold);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
    }
}

} // namespace vornalis
