/*
 * Builds the dialog that edits the credentials filter one flag at a time, and the tool button that
 * opens it. Both work on the shared credentialFilterState(): a click on a box sends a change with
 * a single flag to setFilter(), and a subscription to that state brings the boxes and the reset
 * button back in line with the filter. A second subscription, to the internet accounts, keeps the
 * counts in two labels current. The tool button follows the same filter state to draw or drop its
 * dot.
 */
#include "gui/credentials/filter_sheet.h"

#include "business_logic/business_state/credential_views/credential_lookups.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/search_state.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/subscribe.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr char16_t kArrowDownward = Icon::arrowDownward;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The pixmap is 28 by 28, the icon size the button asks for. The dot covers x 19 to 27 and y 2 to
// 10, the top right corner, one pixel short of the right edge; a change of the pixmap size has to
// move it too.
QIcon filterIcon(bool withDot)
{
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(Theme::iconFont(24));
    painter.setPen(Theme::blue());
    painter.drawText(pixmap.rect(), Qt::AlignCenter, iconText(Icon::search));
    if (withDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::orange());
        painter.drawEllipse(QRectF(19, 2, 8, 8));
    }
    return QIcon(pixmap);
}

bool filterIsSet()
{
    const CredentialFilterPtr filter = credentialFilterState().value();
    return filter && filter->hasFilters();
}

} // namespace

// The boxes and both action buttons are made before the subscriptions at the end, because
// refresh() writes to m_reset and refreshCounts() to m_weak and m_veryWeak. The order of the add()
// calls is also the order of m_boxes, and so of checkBoxes() and of the box that firstFocus()
// answers.
CredentialFilters::CredentialFilters(QWidget* parent) : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setClosesOnOutsideClick(true);
    setTitle(texts.filters_title());
    auto* scroll = makePageScrollArea(this);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    scroll->setWidget(body);
    content()->addWidget(scroll, 1);

    // The two member pointers must name the same flag, once in the filter that is read and once in
    // the change that is sent; a mismatched pair would still compile. addBox() makes the box a
    // child of the dialog, and the layout then moves it into the scrolled body.
    const auto add = [this, column](const QString& text, bool CredentialFilter::*flag,
                                    std::optional<bool> CredentialFilterChange::*change) {
        QCheckBox* box = addBox(text, flag, change);
        column->addWidget(box);
        return box;
    };
    add(texts.filter_hide_root(), &CredentialFilter::hideRootElements, &CredentialFilterChange::hideRootElements);
    column->addWidget(divider(body));
    column->addWidget(makeLabel(TextRole::Body, texts.filter_only_show(), body));
    add(texts.filter_not_shared(), &CredentialFilter::showUnsharedItems, &CredentialFilterChange::showUnsharedItems);
    add(texts.filter_shared(), &CredentialFilter::showSharedItems, &CredentialFilterChange::showSharedItems);
    column->addWidget(divider(body));
    column->addWidget(makeLabel(TextRole::Body, texts.filter_only_type(), body));
    add(texts.filter_internet_accounts(), &CredentialFilter::showInternetAccounts,
        &CredentialFilterChange::showInternetAccounts);
    // These two labels hold counts, so they start empty and refreshCounts() writes them.
    m_weak = add(QString(), &CredentialFilter::showWeakPasswords, &CredentialFilterChange::showWeakPasswords);
    m_veryWeak =
        add(QString(), &CredentialFilter::showVeryWeakPasswords, &CredentialFilterChange::showVeryWeakPasswords);
    add(texts.filter_secure_codes(), &CredentialFilter::showSecureCodes, &CredentialFilterChange::showSecureCodes);
    column->addWidget(divider(body));
    column->addWidget(makeLabel(TextRole::Strong, texts.filter_search_fields(), body));
    add(texts.filter_logins(), &CredentialFilter::searchInLogins, &CredentialFilterChange::searchInLogins);
    add(texts.filter_notes(), &CredentialFilter::searchInNotes, &CredentialFilterChange::searchInNotes);
    add(texts.filter_folder_titles(), &CredentialFilter::searchInFolderNames,
        &CredentialFilterChange::searchInFolderNames);
    add(texts.filter_credential_titles(), &CredentialFilter::searchInCredentialNames,
        &CredentialFilterChange::searchInCredentialNames);
    add(texts.filter_url_domains(), &CredentialFilter::searchInUrlOrigins, &CredentialFilterChange::searchInUrlOrigins);
    column->addWidget(divider(body));
    column->addWidget(makeLabel(TextRole::Body, texts.filter_tree_heading(), body));
    column->addWidget(makeLabel(TextRole::Body, texts.filter_tree_text(), body));
    column->addStretch(1);

    // The action area: the scrolling hint between two arrows, "Reset" while a filter is set, "OK".
    // The arrows come from the icon font and the words from the text font: one font cannot draw
    // both (the icon font is never merged with another, lest its glyphs turn into letters).
    auto* hint = new QWidget(this);
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->addStretch(1);
    for (int part = 0; part < 3; ++part) {
        auto* label = new QLabel(part == 1 ? texts.scroll_down() : iconText(kArrowDownward), hint);
        label->setFont(part == 1 ? Theme::textFont(14) : Theme::iconFont(14));
        hintRow->addWidget(label);
    }
    hintRow->addStretch(1);
    hint->setAccessibleName(texts.scroll_down());
    content()->addWidget(hint);
    m_reset = addAction(texts.reset_filters());
    Theme::setTextRole(m_reset, TextRole::Warning);
    m_ok = addAction(texts.ok(), true);
    // Resetting leaves the dialog open; the boxes and this button then follow the filter through
    // refresh().
    connect(m_reset, &QPushButton::clicked, this, [] { resetFilter(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { close(true); });

    subscribe(this, credentialFilterState(), [this] { refresh(); });
    subscribe(this, internetAccountListState(), [this] { refreshCounts(); });
    refreshCounts();
    refresh();
}

QCheckBox* CredentialFilters::addBox(const QString& text, bool CredentialFilter::*flag,
                                     std::optional<bool> CredentialFilterChange::*change)
{
    auto* box = new QCheckBox(text, this);
    m_boxes.append({box, flag, change});
    // Only what the user does changes the filter; following the filter does not.
    connect(box, &QCheckBox::clicked, this, [change](bool checked) {
        // Just one optional is set, such as showSharedItems = true; the others stay empty, which
        // tells a flag left alone from a flag switched off.
        CredentialFilterChange one;
        one.*change = checked;
        setFilter(one);
    });
    return box;
}

// setChecked() emits toggled but not clicked, so writing the boxes here does not run the handler
// in addBox() and cannot loop back into setFilter(). A null filter is read as
// CredentialFilter::none().
void CredentialFilters::refresh()
{
    const CredentialFilterPtr filter = credentialFilterState().value();
    const CredentialFilter& current = filter ? *filter : *CredentialFilter::none();
    for (const Box& box : m_boxes) {
        box.box->setChecked(current.*(box.flag));
    }
    m_reset->setVisible(current.hasFilters());
}

// The labels sit one step away from the Strength values: the weak label counts Strength::medium
// and the very weak label counts Strength::weak. With 3 medium and 2 weak accounts they get 3 and
// 2.
void CredentialFilters::refreshCounts()
{
    const AppLocalizations& texts = l10n();
    m_weak->setText(texts.filter_weak_passwords(QString::number(useAccountCount(Strength::medium))));
    m_veryWeak->setText(texts.filter_very_weak_passwords(QString::number(useAccountCount(Strength::weak))));
}

QWidget* CredentialFilters::firstFocus() { return m_boxes.isEmpty() ? nullptr : m_boxes.first().box; }

QList<QCheckBox*> CredentialFilters::checkBoxes() const
{
    QList<QCheckBox*> boxes;
    for (const Box& box : m_boxes) {
        boxes.append(box.box);
    }
    return boxes;
}

// Finishes when the dialog is closed. The answer is dropped, since each click has already reached
// the filter.
QCoro::Task<void> showCredentialFilterBottomSheet()
{
    auto shown = showInWindow(new CredentialFilters);
    co_await std::move(shown);
}

QToolButton* makeCredentialFilterButton(QWidget* parent)
{
    const QString name = l10n().filters_title();
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("filterButton"));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(28, 28));
    button->setFocusPolicy(Qt::StrongFocus);
    const auto refresh = [button] { button->setIcon(filterIcon(filterIsSet())); };
    subscribe(button, credentialFilterState(), refresh);
    refresh();
    // The task is not kept: a QCoro task starts at once and runs on after its Task object is gone.
    QObject::connect(button, &QToolButton::clicked, button, [] { showCredentialFilterBottomSheet(); });
    return button;
}

} // namespace vornalis
