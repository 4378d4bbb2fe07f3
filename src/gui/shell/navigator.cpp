/*
 * Keeps the screens as the pages of a stacked widget, the highest index being the top one. Pushing
 * and popping both end in showTop(), which makes the new top visible, tells it so and gives it the
 * focus. Pops go through removeTop(), which answers the screen's awaiter, and a pop of several
 * screens calls showTop() once, after the last. back() decides whether the top screen may go at
 * all.
 */
#include "gui/shell/navigator.h"
#include "gui/kit/focus.h"

#include "gui/shell/dialogs.h"

#include "business_logic/services/error_reporter.h"

namespace vornalis {

// Adding a screen to the stack makes the stack its parent widget.
Navigator* Screen::navigator() const { return qobject_cast<Navigator*>(parentWidget()); }

Screen* screenOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<Screen*>(w)) {
            return screen;
        }
    }
    return nullptr;
}

void Screen::finish(std::optional<QVariant> result)
{
    if (Navigator* holder = navigator()) {
        holder->popScreen(this, std::move(result));
    }
}

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

Completion<QVariant> Navigator::navigateTo(std::unique_ptr<Screen> screen)
{
    const Completion<QVariant> answer = screen->result();
    const Screen* previous = top();
    // Read before addWidget(), after which top() is already the new screen.
    const QString previousName = previous ? previous->screenName() : QString();
    Screen* pushed = screen.release();
    addWidget(pushed);
    if (m_observer) {
        m_observer->didPush(pushed->screenName(), previousName);
    }
    showTop();
    return answer;
}

void Navigator::removeTop(std::optional<QVariant> result)
{
    Screen* screen = top();
    if (!screen || count() <= 1) {
        return;
    }
    screen->result().complete(std::move(result));
    removeWidget(screen);
    screen->hide();
    if (m_observer) {
        // The screen has left the stack by now, so top() is the one it uncovers.
        m_observer->didPop(screen->screenName(), top() ? top()->screenName() : QString());
    }
    // Deleted later because the pop may have been started by the screen's own code, through
    // finish().
    screen->deleteLater();
}

void Navigator::pop(std::optional<QVariant> result)
{
    if (count() <= 1) {
        return;
    }
    removeTop(std::move(result));
    showTop();
}

void Navigator::popScreen(Screen* screen, std::optional<QVariant> result)
{
    const int index = indexOf(screen);
    // Index 0 is the root, which stays; -1 is a screen no longer in the stack, so finishing twice
    // does nothing more.
    if (index <= 0) {
        return;
    }
    // With four screens and index 1, those at 3 and 2 answer nothing, then the one at 1 gets the
    // result.
    while (count() - 1 > index) {
        removeTop(std::nullopt);
    }
    removeTop(std::move(result));
    showTop();
}

void Navigator::popToRoot()
{
    popUntil([](Screen*) { return true; });
}

void Navigator::popUntil(const std::function<bool(Screen*)>& test)
{
    // Stays 0 when no screen passes, so the pops end at the root.
    int keep = 0;
    for (int i = 0; i < count(); ++i) {
        if (test(screenAt(i))) {
            keep = i;
            break;
        }
    }
    if (count() - 1 == keep) {
        return;
    }
    while (count() - 1 > keep) {
        removeTop(std::nullopt);
    }
    showTop();
}

bool Navigator::back(BackKey key)
{
    Screen* screen = top();
    if (screen && key == BackKey::escape && screen->onEscape()) {
        return true;
    }
    if (!screen || count() <= 1 || (key == BackKey::escape && !screen->leavesOnEscape())) {
        return false;
    }
    if (screen->hasUnsavedChanges()) {
        // Returns before the user has answered: true here means the key was handled, not that the
        // screen has gone.
        leaveAfterConfirmation(screen);
        return true;
    }
    if (!screen->onBackRequested()) {
        return false;
    }
    // onBackRequested() may have popped the screen itself.
    if (contains(screen)) {
        popScreen(screen);
    }
    return true;
}

QCoro::Task<void> Navigator::leaveAfterConfirmation(QPointer<Screen> screen)
{
    const QPointer<Navigator> self(this);
    auto asking = confirmDiscardChanges();
    const bool leave = co_await std::move(asking);
    // While the question was open, the navigator or the screen may have been destroyed, or the
    // screen popped another way.
    if (!leave || !self || !screen || !contains(screen)) {
        co_return;
    }
    if (screen->onBackRequested() && contains(screen)) {
        popScreen(screen);
    }
}

Screen* Navigator::top() const { return count() ? screenAt(count() - 1) : nullptr; }

Screen* Navigator::screenAt(int index) const { return qobject_cast<Screen*>(widget(index)); }

bool Navigator::contains(const Screen* screen) const { return screen && indexOf(const_cast<Screen*>(screen)) >= 0; }

void Navigator::focusTop()
{
    Screen* screen = top();
    if (!screen) {
        return;
    }
    if (QWidget* first = screen->firstFocus()) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        focusFirstIn(screen);
    }
}

void Navigator::showTop()
{
    Screen* screen = top();
    if (!screen) {
        return;
    }
    // Made current before focusTop(), since a hidden page's field would not get the keyboard at
    // once.
    setCurrentWidget(screen);
    screen->onShown();
    focusTop();
    Q_EMIT topChanged(screen);
}

} // namespace vornalis
