/*
 * Draws the vault's tab bar and turns clicks and keys into a choice of tab. A segment checks
 * itself and emits chosen; the bar compares that tab with the one it holds, brings its segments
 * into line through select(), and announces tabChosen only when the tab differs. A direct call of
 * select() changes the same state without announcing it. The badges follow the application state
 * through subscriptions made once the segments exist.
 */
#include "gui/vaults/vault_tab_bar.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/trusted_contact_list_state.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vornalis {

namespace {

constexpr int kSegmentHeight = 36;
constexpr int kIconSize = 22;
constexpr int kSideMargin = 32;
constexpr qreal kRadius = 16;

// The outline of the bar: one rounded border around all segments, with a thin line between them.
class TabBarFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::blue(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the middle of the one-pixel pen on pixel centres, so the
        // straight edges stay sharp and the right and bottom ones are not cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius + 2, kRadius + 2);
        const auto segments = findChildren<VaultTabSegment*>(QString(), Qt::FindDirectChildrenOnly);
        for (const VaultTabSegment* segment : segments) {
            // The frame's margin of 1 puts the last segment's right() at width() - 2, so it gets
            // no line: in a frame 200 wide that is 198, and 198 < 198 fails. For the others, x is
            // the one-pixel gap the layout leaves before the next segment.
            if (segment->geometry().right() < width() - 2) {
                const int x = segment->geometry().right() + 1;
                painter.drawLine(x, 4, x, height() - 5);
            }
        }
    }
};

} // namespace

QString vaultTabTitle(VaultTab tab, const AppLocalizations& texts)
{
    switch (tab) {
    case VaultTab::credentials:
        return texts.tab_credentials();
    case VaultTab::payment:
        return texts.tab_payment();
    case VaultTab::devices:
        return texts.tab_devices();
    case VaultTab::contacts:
        return texts.tab_contacts();
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new tab is missing from the switch.
    return {};
}

char16_t vaultTabIcon(VaultTab tab)
{
    switch (tab) {
    case VaultTab::credentials:
        return Icon::key;
    case VaultTab::payment:
        return Icon::creditCard;
    case VaultTab::devices:
        return Icon::devices;
    case VaultTab::contacts:
        return Icon::group;
    }
    return Icon::key;
}

VaultTabSegment::VaultTabSegment(VaultTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab)
{
    const QString title = vaultTabTitle(tab, l10n());
    setCheckable(true);
    // The bar keeps a single segment selected through select(), so the button's own exclusion
    // stays off.
    setAutoExclusive(false);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Return chooses the tab and moves on, Space chooses it and stays.
    Theme::handlesReturnItself(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on the selected segment changes nothing; on another one it chooses that tab.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click toggles a checkable button before clicked is emitted, so a click on the selected
        // segment has just unchecked it; this checks it again. chosen is emitted even then, and
        // the bar drops the repeat.
        setChecked(true);
        Q_EMIT chosen(m_tab);
    });
}

void VaultTabSegment::setSelected(bool selected)
{
    // setChecked() does not emit clicked, so the bar can call this while it answers chosen without
    // starting another round.
    setChecked(selected);
    // The selected tab is not a stop of the keyboard: only the others can be chosen. Chosen with
    // the focus on it, it keeps the focus until the user moves on.
    setFocusPolicy(selected && !hasFocus() ? Qt::NoFocus : Qt::StrongFocus);
    update();
}

// Finishes what setSelected() puts off: a segment chosen while it had the focus leaves the Tab
// order once the focus goes.
void VaultTabSegment::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    if (isSelected()) {
        setFocusPolicy(Qt::NoFocus);
    }
}

void VaultTabSegment::setBadgeLit(bool lit)
{
    // Several sources feed one badge and often give the same answer again; only a real change
    // costs a repaint.
    if (m_badge != lit) {
        m_badge = lit;
        update();
    }
}

// Preferred size: 22 + 2 * 32 = 86 pixels wide and 36 high. The layout may squeeze a segment down
// to 22 + 16 = 38.
QSize VaultTabSegment::sizeHint() const { return {kIconSize + 2 * kSideMargin, kSegmentHeight}; }

QSize VaultTabSegment::minimumSizeHint() const { return {kIconSize + 16, kSegmentHeight}; }

// Handles Return, Enter and Space on the press. The base class never sees these presses, so the
// release of Space finds the button not held down and makes no click of its own.
void VaultTabSegment::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter || event->key() == Qt::Key_Space) {
        if (!isSelected()) {
            // Read before chosen is emitted: handlers may build a page or change focus policies,
            // and the walk below starts from the neighbour as it was before.
            QWidget* next = nextInFocusChain();
            setChecked(true);
            Q_EMIT chosen(m_tab);
            // Enter moves on to the next control; Space leaves the focus on the tab just opened,
            // so that a second Space opens nothing else.
            while (enter && next && next != this
                   && (!next->isVisible() || !next->isEnabled() || next->focusPolicy() == Qt::NoFocus
                       || !(next->focusPolicy() & Qt::TabFocus))) {
                next = next->nextInFocusChain();
            }
            // If the walk came round to this segment, no other control accepts Tab, and the focus
            // stays here.
            if (enter && next && next != this) {
                next->setFocus(Qt::TabFocusReason);
            }
        }
        // Accepted even when the segment was already selected, so the key does nothing here and
        // does not reach the parent widgets either.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VaultTabSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor fill = Qt::transparent;
    // One fill at most, in this order: selected, pressed, focused. Otherwise the colour keeps
    // alpha 0 and the drawing below is skipped.
    if (isSelected()) {
        fill = Theme::blue();
    } else if (isDown()) {
        fill = Theme::blue();
        fill.setAlphaF(0.2);
    } else if (hasFocus()) {
        fill = Theme::blue();
        fill.setAlphaF(0.3);
    }
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, kRadius, kRadius);
    }
    if (hasFocus()) {
        // Teal around the filled selected segment, which keeps the focus after Space.
        painter.setPen(QPen(isSelected() ? Theme::teal() : Theme::blue(), isSelected() ? 3 : 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kRadius, kRadius);
    }
    // Centres the icon: in a segment of 86 by 36 the box starts at x = 43 - 11 = 32 and y = 18 -
    // 11 = 7.
    const QRect iconBox(width() / 2 - kIconSize / 2, height() / 2 - kIconSize / 2, kIconSize, kIconSize);
    painter.setFont(Theme::iconFont(kIconSize));
    painter.setPen(isSelected() ? QColor(Qt::white) : Theme::blue());
    painter.drawText(iconBox, Qt::AlignCenter, iconText(vaultTabIcon(m_tab)));
    if (m_badge) {
        // On the selected segment a white ring sets the dot off from the blue fill.
        painter.setPen(isSelected() ? QPen(Qt::white, 1.5) : Qt::NoPen);
        painter.setBrush(Theme::orange());
        painter.drawEllipse(QPointF(iconBox.right() + 1, iconBox.top() + 2), 4.5, 4.5);
    }
}

// With an empty list the bar has no segments and selected() answers credentials.
VaultTabBar::VaultTabBar(const QList<VaultTab>& tabs, QWidget* parent)
    : QWidget(parent), m_selected(tabs.isEmpty() ? VaultTab::credentials : tabs.first())
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TabBarFrame(this);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    // The margin keeps the segments off the outline, and the spacing leaves the column where the
    // frame draws its dividing lines.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1);
    for (const VaultTab tab : tabs) {
        auto* segment = new VaultTabSegment(tab, frame);
        segment->setSelected(tab == m_selected);
        connect(segment, &VaultTabSegment::chosen, this, [this](VaultTab chosen) {
            // Compared before select() overwrites m_selected; afterwards the two would always be
            // equal. tabChosen comes last, so its listeners already read the new tab from
            // selected().
            const bool changed = chosen != m_selected;
            select(chosen);
            if (changed) {
                Q_EMIT tabChosen(chosen);
            }
        });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must follow the loop, because it looks the segments up in m_segments.
    watchBadges();
}

void VaultTabBar::watchBadges()
{
    // The devices badge invites the user to add a second device; the contacts badge warns that no
    // trusted contact holds a backup. Each segment redraws alone when its value changes.
    if (VaultTabSegment* devices = segment(VaultTab::devices)) {
        // needsMoreDevices() is worked out afresh when one of the four states below changes; the
        // direct call at the end sets the badge for the first time.
        const auto light = [devices] { devices->setBadgeLit(needsMoreDevices()); };
        subscribe(devices, persoDeviceListState(), light);
        subscribe(devices, proDevices(), light);
        subscribe(devices, isLoadingProDevices(), light);
        subscribe(devices, proDevicesError(), light);
        light();
    }
    if (VaultTabSegment* contacts = segment(VaultTab::contacts)) {
        const auto light = [contacts] { contacts->setBadgeLit(warningBadgeState().value()); };
        subscribe(contacts, warningBadgeState(), light);
        light();
    }
}

// Expects a tab the bar shows; for another one, no segment would stay selected. segment() tells
// beforehand.
void VaultTabBar::select(VaultTab tab)
{
    m_selected = tab;
    for (VaultTabSegment* segment : std::as_const(m_segments)) {
        segment->setSelected(segment->tab() == tab);
    }
}

VaultTabSegment* VaultTabBar::segment(VaultTab tab) const
{
    for (VaultTabSegment* segment : m_segments) {
        if (segment->tab() == tab) {
            return segment;
        }
    }
    return nullptr;
}

QList<VaultTab> VaultTabBar::tabs() const
{
    QList<VaultTab> all;
    for (const VaultTabSegment* segment : m_segments) {
        all.append(segment->tab());
    }
    return all;
}

} // namespace vornalis
