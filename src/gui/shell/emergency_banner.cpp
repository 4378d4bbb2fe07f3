/*
 * Shows the current emergency message as a red bar that is either folded to an "urgent" line or
 * opened on its text and link. Both the message and the folded state live in the shared
 * `emergencyMessageBannerState()`, not in the widget. A click changes that state through `toggle`,
 * and the subscription then calls `sync`, which alone updates what is visible.
 */
#include "gui/shell/emergency_banner.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/stories/emergency/emergency_message_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/notifications.h"
#include "gui/kit/subscribe.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornalis {

namespace {

// A refusal of the link, or a desktop that cannot open it, is said in a toast.
QCoro::Task<void> openMessageLink(QString link)
{
    // The link was taken by value, so it stays valid even if the shared message changes while the
    // opening is under way.
    auto opening = EmergencyMessageStories::storyOpenMessageLink(
        std::move(link), [](std::exception_ptr failure) { VornalisNotifications::error(errorSentence(failure)); });
    co_await std::move(opening);
}

} // namespace

EmergencyMessageBanner::EmergencyMessageBanner(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("emergencyBanner"));
    setFixedWidth(600);
    // The object name in the selector keeps the red background to this frame, so the widgets
    // inside do not inherit the rule.
    setStyleSheet(QStringLiteral("QFrame#emergencyBanner { background: %1; } QLabel { color: #F0F0F0; }")
                      .arg(Theme::red().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 4);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // The server's text is shown as written, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label is rich text, so the translation is escaped to appear literally. The `#` target is
    // never followed: it only makes the label emit `linkActivated`.
    const QString linkMarkup = QStringLiteral("<b><a style=\"color:#F0F0F0\" href=\"#\">%1</a></b>")
                                   .arg(l10n().emergency_more_info().toHtmlEscaped());
    m_link = new QLabel(linkMarkup, this);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_link, &QLabel::linkActivated, this, [] {
        // Reads the state at the time of the click, so the link opened belongs to the current
        // message, and checks again that there is one.
        const auto& message = emergencyMessageBannerState().value().message;
        if (message && message->link) {
            openMessageLink(*message->link);
        }
    });
    layout->addWidget(m_text);
    layout->addWidget(m_link);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_urgent = new QLabel(l10n().emergency_urgent(), this);
    Theme::setTextRole(m_urgent, TextRole::Emphasis);
    m_chevron = makeIconButton(Icon::expandMore, l10n().emergency_toggle(), this);
    m_chevron->setStyleSheet(QStringLiteral("color: #F0F0F0;"));
    row->addWidget(m_urgent);
    row->addWidget(m_chevron);
    layout->addLayout(row);
    connect(m_chevron, &QToolButton::clicked, this, &EmergencyMessageBanner::toggle);
    subscribe(this, emergencyMessageBannerState(), [this] { sync(); });
    // Sets the first appearance from the state as it already is, without waiting for a change.
    sync();
}

// Returns the first text that is not empty. For a user in "de" and a message written only in "fr",
// "de" and "en" give nothing and the French text is returned. The result is empty when none of the
// three has a text.
QString EmergencyMessageBanner::textFor(const EmergencyMessage& message, const QString& language)
{
    // A message written in one language only is still shown, rather than an empty red bar: the
    // user's language first, then whichever the message has.
    for (const QString& candidate : {language, QStringLiteral("en"), QStringLiteral("fr")}) {
        if (const QString text = message.text(candidate); !text.isEmpty()) {
            return text;
        }
    }
    return {};
}

// `isVisible` is also false while the banner or its window is hidden, so the answer is empty then
// too, not only when the bar is folded.
QString EmergencyMessageBanner::shownText() const { return m_text->isVisible() ? m_text->text() : QString(); }

void EmergencyMessageBanner::sync()
{
    const EmergencyMessageBannerState& state = emergencyMessageBannerState().value();
    setVisible(state.message.has_value());
    // With no message the bar is hidden and its labels keep their old content, which the next
    // message overwrites.
    if (!state.message) {
        return;
    }
    m_text->setText(textFor(*state.message, l10n().localeName()));
    m_text->setVisible(state.isExpanded);
    m_link->setVisible(state.isExpanded && state.message->link.has_value());
    // Takes turns with the text: folded, the bar shows this label and the chevron; opened, it
    // shows the message and its link, if any.
    m_urgent->setVisible(!state.isExpanded);
    m_chevron->setText(iconText(state.isExpanded ? Icon::expandLess : Icon::expandMore));
    setMaximumHeight(state.isExpanded ? 164 : 48);
}

// Changes a copy and sets it back, since `setValue` is what brings the change to the subscribers.
// The widgets are left to `sync`.
void EmergencyMessageBanner::toggle()
{
    EmergencyMessageBannerState state = emergencyMessageBannerState().value();
    state.isExpanded = !state.isExpanded;
    emergencyMessageBannerState().setValue(state);
}

// A press that no child widget has handled arrives here, so the bar's own surface works like the
// chevron. Accepting the event keeps it from going on to the parent.
void EmergencyMessageBanner::mousePressEvent(QMouseEvent* event)
{
    toggle();
    event->accept();
}

} // namespace vornalis
