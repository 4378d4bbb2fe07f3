#pragma once
// The stack of screens of the window. The bottom screen (the vault list) is never popped. A screen
// pushed for its result answers when it pops. The system back action (Alt+Left, the app bar's
// arrow) and Escape ask the top screen first, which may refuse and act instead (on the vault
// screen the back action locks the vault; Escape never does). A screen with unsaved changes (a
// changed form) is left only once the user confirms that they may be lost.
#include "gui/shell/completion.h"

#include <QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <functional>
#include <memory>

namespace vornalis {

class Navigator;
class NavigatorObserver;

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr) : QWidget(parent) {}
    ~Screen() override { m_result.complete(std::nullopt); }

    // A short stable name (screenshots, logs).
    virtual QString screenName() const = 0;
    // Called on the system back action; true lets the navigator pop the screen.
    virtual bool onBackRequested() { return true; }
    // Whether Escape leaves the screen as the back action does (false: Escape does nothing here).
    virtual bool leavesOnEscape() const { return true; }
    // Escape, asked first: true when the screen used the key itself (to leave a mode of its own).
    virtual bool onEscape() { return false; }
    // A form the user has changed and not saved: leaving it by Back or Escape asks first.
    virtual bool hasUnsavedChanges() const { return false; }
    // Ctrl+L, asked of every screen from the top down: true when this screen locked its vault.
    virtual bool onLockShortcut() { return false; }
    // The widget that takes the keyboard focus when the screen shows.
    virtual QWidget* firstFocus() { return nullptr; }
    // Called each time the screen becomes the top screen again.
    virtual void onShown() {}
    // The open vault's home, which the features go back to (shell/vault_home.h); one screen has it.
    virtual bool isVaultHome() const { return false; }

    const Completion<QVariant>& result() const { return m_result; }
    // The navigator holding the screen; none before it is pushed and after it is popped.
    Navigator* navigator() const;
    // Pops this screen (and what lies above it) with a result.
    void finish(std::optional<QVariant> result = std::nullopt);

private:
    Completion<QVariant> m_result;
};

// The screen `widget` lies on (itself when it is one), or none.
Screen* screenOf(QWidget* widget);

class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);

    // The one way a screen is shown: it goes on top and the stack owns it from then on. The answer,
    // for whoever awaits it, is what the screen finishes with (nothing when it is left otherwise).
    Completion<QVariant> navigateTo(std::unique_ptr<Screen> screen);
    // Pops the top screen (never the root), answering `result` to whoever pushed it for one.
    void pop(std::optional<QVariant> result = std::nullopt);
    // Pops `screen` and what lies above it; nothing when it is not in the stack.
    void popScreen(Screen* screen, std::optional<QVariant> result = std::nullopt);
    void popToRoot();
    // Pops down to the first screen (from the bottom) that passes the test.
    void popUntil(const std::function<bool(Screen*)>& test);

    enum class BackKey { back, escape };
    // The system back action (or Escape): asks the top screen, then pops it, after the user's
    // confirmation when it has unsaved changes. False when the screen refused to go.
    bool back(BackKey key = BackKey::back);

    Screen* top() const;
    Screen* screenAt(int index) const;
    int depth() const { return count(); }
    template <typename S>
    S* find() const
    {
        for (int i = 0; i < count(); ++i) {
            if (auto* s = qobject_cast<S*>(widget(i))) {
                return s;
            }
        }
        return nullptr;
    }
    // Whether the screen is still in the stack (a check after an awaited step).
    bool contains(const Screen* screen) const;

    // Gives the keyboard focus to the top screen's first field.
    void focusTop();

    // Told of every screen pushed and popped, by name (the error reports' breadcrumbs).
    void setObserver(std::shared_ptr<NavigatorObserver> observer) { m_observer = std::move(observer); }

Q_SIGNALS:
    void topChanged(vornalis::Screen* top);

private:
    QCoro::Task<void> leaveAfterConfirmation(QPointer<Screen> screen);
    void removeTop(std::optional<QVariant> result);
    void showTop();

    std::shared_ptr<NavigatorObserver> m_observer;
};

} // namespace vornalis
