#include "gui/shell/root_view.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "gui/kit/focus.h"
#include "gui/kit/shortcuts.h"
#include "gui/kit/window_services.h"
#include "gui/shell/dropped_changes_banner.h"
#include "gui/shell/emergency_banner.h"
#include "gui/shell/loading_overlay.h"
#include "gui/shell/navigator.h"
#include "gui/shell/socket_server_banner.h"
#include "gui/shell/toasts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

// The layer of in-window dialogs: a dimmed barrier over the screens with the top dialog on it.
class DialogLayer : public QWidget {
public:
    explicit DialogLayer(QWidget* parent) : QWidget(parent) { hide(); }

    void push(InWindowDialog* dialog)
    {
        if (!m_dialogs.isEmpty()) {
            m_dialogs.last()->hide();
        }
        dialog->setParent(this);
        dialog->installEventFilter(this);
        m_dialogs.append(dialog);
        show();
        raise();
        place();
        dialog->show();
        dialog->raise();
        // Shown, its word-wrapped texts know their width and may take another height, which its
        // layout has not taken in yet: it is measured and placed again at once, not a moment later
        // under the user's eyes.
        if (QLayout* layout = dialog->layout()) {
            layout->invalidate();
            layout->activate();
        }
        place();
    }
    void remove(InWindowDialog* dialog)
    {
        m_dialogs.removeAll(dialog);
        dialog->hide();
        dialog->deleteLater();
        if (m_dialogs.isEmpty()) {
            hide();
        } else {
            m_dialogs.last()->show();
        }
    }
    InWindowDialog* top() const { return m_dialogs.isEmpty() ? nullptr : m_dialogs.last().data(); }

    void place()
    {
        InWindowDialog* dialog = top();
        if (!dialog) {
            return;
        }
        const int maxWidth = std::max(200, std::min(560, width() - 32));
        QSize size = dialog->sizeHint();
        size.setWidth(dialog->placement() == InWindowDialog::Placement::bottomSheet
                          ? std::min(640, width())
                          : std::clamp(size.width(), std::min(420, maxWidth), maxWidth));
        const int wanted = std::max(dialog->minimumSizeHint().height(), dialog->heightForWidth(size.width()));
        size.setHeight(std::min(std::max(wanted, size.height()), height() - 32));
        const int x = (width() - size.width()) / 2;
        const int y = dialog->placement() == InWindowDialog::Placement::bottomSheet ? height() - size.height()
                                                                                    : (height() - size.height()) / 2;
        dialog->setGeometry(x, y, size.width(), size.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        InWindowDialog* dialog = top();
        if (dialog && !dialog->geometry().contains(event->position().toPoint())) {
            dialog->onOutsideClick();
        }
        event->accept();
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    // A dialog whose content grows (an error line appears) is placed again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched == top()) {
            QMetaObject::invokeMethod(
                this, [this] { place(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QList<QPointer<InWindowDialog>> m_dialogs;
};

namespace {

RootView* g_rootView = nullptr;

// What the kit's widgets ask of the window, answered by the window's root view of the moment: none
// once it is gone.
class RootViewServices final : public WindowServices {
public:
    void showToast(const QString& text, NotificationType type) override
    {
        if (ToastLayer* layer = toasts()) {
            layer->show(text, type);
        }
    }
    void showToastWithAction(const QString& text, NotificationType type, const QString& actionLabel,
                             std::function<void()> action, QWidget* offeredBy) override
    {
        if (ToastLayer* layer = toasts()) {
            layer->showWithAction(text, type, actionLabel, std::move(action), vornalis::screenOf(offeredBy));
        }
    }
    void showToasts(const QList<QPair<QString, NotificationType>>& shown) override
    {
        if (ToastLayer* layer = toasts()) {
            layer->showMultiple(shown);
        }
    }
    void clearToasts() override
    {
        if (ToastLayer* layer = toasts()) {
            layer->clear();
        }
    }
    void back() override
    {
        if (g_rootView) {
            g_rootView->systemBack();
        }
    }
    QWidget* screenOf(QWidget* widget) const override { return vornalis::screenOf(widget); }

private:
    static ToastLayer* toasts() { return g_rootView ? g_rootView->toasts() : nullptr; }
};

QCoro::Task<std::optional<QVariant>> awaitDialog(Completion<QVariant> completion)
{
    std::optional<QVariant> value = co_await completion;
    co_return value;
}

} // namespace

RootView::RootView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rootView"));
    g_rootView = this;
    installWindowServices(std::make_shared<RootViewServices>());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_screens = new QWidget(this);
    auto* screensLayout = new QVBoxLayout(m_screens);
    screensLayout->setContentsMargins(0, 0, 0, 0);
    screensLayout->setSpacing(0);
    // The bars sit above the screens and push them down, one under the other: the socket server's
    // failure across the window, the changes a lock dropped, then the urgent message, centred.
    m_socketBanner = new SocketServerBanner(m_screens);
    screensLayout->addWidget(m_socketBanner);
    screensLayout->addWidget(new DroppedChangesBanner(m_screens));
    screensLayout->addWidget(new EmergencyMessageBanner(m_screens), 0, Qt::AlignHCenter);
    m_navigator = new Navigator(m_screens);
    if (ErrorReporter* reporter = ServiceLocator::instance().errorReporter()) {
        m_navigator->setObserver(reporter->navigatorObserver());
    }
    screensLayout->addWidget(m_navigator, 1);
    layout->addWidget(m_screens);

    m_dialogs = new DialogLayer(this);
    m_loader = new LoadingOverlay(this);
    m_toasts = new ToastLayer(this);
    // As the overlay goes, Qt has moved the focus it held to some other control: the keyboard goes
    // back to where it was as the overlay came.
    connect(m_loader, &LoadingOverlay::shownChanged, this, [this](bool shown) {
        if (shown) {
            updateInputBlocking();
        } else {
            updateInputBlocking(m_focusBeforeBlocking);
        }
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const bool pushedOn = old && !old->isEnabled() && m_navigator->isAncestorOf(old);
        if (now && m_navigator->isAncestorOf(now) && !pushedOn) {
            m_userFocus = now;
        }
    });

    const auto addShortcut = [this](const QKeySequence& keys, void (RootView::*action)()) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    addShortcut(QKeySequence(Qt::Key_Escape), &RootView::escape);
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &RootView::systemBack);
    addShortcut(shortcuts::lock(), &RootView::lockShortcut);
    layoutOverlays();
    updateInputBlocking();
}

RootView::~RootView()
{
    if (g_rootView == this) {
        g_rootView = nullptr;
    }
}

RootView* RootView::instance() { return g_rootView; }

QCoro::Task<std::optional<QVariant>> RootView::showDialog(InWindowDialog* dialog)
{
    const Completion<QVariant> completion = dialog->result();
    const QPointer<InWindowDialog> guarded(dialog);
    // Where the keyboard was as the dialog opened (a dialog under it, a control of the screens, or
    // the one the loading overlay took it from): it goes back there when the dialog closes, even
    // through dialogs opened and closed above this one meanwhile.
    const QPointer<QWidget> opener = keyboardPlace();
    m_dialogs->push(dialog);
    updateInputBlocking();
    connect(dialog, &InWindowDialog::closed, this, [this, guarded, opener] {
        if (guarded) {
            m_dialogs->remove(guarded);
        }
        updateInputBlocking(opener);
    });
    if (QWidget* first = dialog->firstFocus()) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        focusFirstIn(dialog);
    }
    return awaitDialog(completion);
}

InWindowDialog* RootView::topDialog() const { return m_dialogs->top(); }

QWidget* RootView::keyboardPlace() const
{
    // The window's own focus, even while another window (the desktop's file dialog) has the
    // keyboard, or on the screens the control the user left it on.
    QWidget* focused = window()->focusWidget();
    if (focused && m_userFocus && m_navigator->isAncestorOf(focused)) {
        focused = m_userFocus;
    }
    if (!focused || focused == m_loader || !isAncestorOf(focused)) {
        return m_focusBeforeBlocking;
    }
    return focused;
}

bool RootView::isLoaderShown() const { return m_loader->isVisible(); }

void RootView::systemBack() { back(Navigator::BackKey::back); }

void RootView::escape() { back(Navigator::BackKey::escape); }

void RootView::back(Navigator::BackKey key)
{
    if (isLoaderShown()) {
        return;
    }
    if (InWindowDialog* dialog = topDialog()) {
        dialog->onBack();
        return;
    }
    m_navigator->back(key);
}

void RootView::lockShortcut()
{
    // Not while a dialog waits for an answer or the overlay holds the screens: a story is running.
    if (isLoaderShown() || topDialog()) {
        return;
    }
    for (int i = m_navigator->depth() - 1; i >= 0; --i) {
        if (Screen* screen = m_navigator->screenAt(i); screen && screen->onLockShortcut()) {
            return;
        }
    }
}

void RootView::updateInputBlocking(std::optional<QPointer<QWidget>> returnTo)
{
    const bool loading = isLoaderShown();
    const bool dialogOpen = topDialog() != nullptr;
    const bool screensBlocked = loading || dialogOpen;
    // Where the keyboard is as the screens are blocked comes back there once the blocking ends,
    // when that control can take it again; as a dialog closes, where it was as the dialog opened
    // (wherever Qt moved it meanwhile as the dialog hid).
    if (returnTo) {
        m_focusBeforeBlocking = *returnTo;
    } else if (QWidget* place = keyboardPlace(); screensBlocked && place) {
        m_focusBeforeBlocking = place;
    }
    m_screens->setEnabled(!screensBlocked);
    m_dialogs->setEnabled(!loading);
    if (loading) {
        m_loader->raise();
        m_toasts->raise();
        m_loader->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (dialogOpen) {
        InWindowDialog* dialog = topDialog();
        if (!m_focusBeforeBlocking || !dialog->isAncestorOf(m_focusBeforeBlocking)) {
            if (QWidget* first = dialog->firstFocus()) {
                first->setFocus(Qt::OtherFocusReason);
            } else {
                focusFirstIn(dialog);
            }
        } else {
            m_focusBeforeBlocking->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const QPointer<QWidget> before = m_focusBeforeBlocking;
    m_focusBeforeBlocking = nullptr;
    const bool stillThere = before && before->isVisible() && m_navigator->isAncestorOf(before);
    if (stillThere && before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_navigator->focusTop();
    if (stillThere) {
        // A Save disabled while its change was being written is enabled again as the refusal is
        // told, just after the overlay goes: the focus goes back to it then, unless the user has
        // moved it meanwhile.
        const QPointer<QWidget> placed = window()->focusWidget();
        QTimer::singleShot(0, this, [this, before, placed] {
            if (before && before->isEnabled() && before->isVisible() && window()->focusWidget() == placed
                && !isLoaderShown() && !topDialog()) {
                before->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void RootView::layoutOverlays()
{
    for (QWidget* layer :
         {static_cast<QWidget*>(m_dialogs), static_cast<QWidget*>(m_loader), static_cast<QWidget*>(m_toasts)}) {
        layer->setGeometry(rect());
    }
    m_dialogs->raise();
    m_loader->raise();
    m_toasts->raise();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

Navigator* windowNavigator()
{
    RootView* root = RootView::instance();
    return root ? root->navigator() : nullptr;
}

QCoro::Task<void> untilTheFirstScreen(QPointer<Navigator> navigator)
{
    if (!navigator || navigator->depth() > 0) {
        co_return;
    }
    // Several may wait at once; a navigator that goes away first ends the wait too.
    const Completion<bool> shown;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(navigator.data(), &Navigator::topChanged, navigator.data(), [navigator, shown, connection] {
            if (navigator && navigator->depth() > 0) {
                QObject::disconnect(*connection);
                shown.complete(true);
            }
        });
    QObject::connect(navigator.data(), &QObject::destroyed, [shown] { shown.complete(false); });
    co_await shown;
}

namespace {

QCoro::Task<void> showAboveTheFirstScreen(QPointer<Navigator> navigator, std::unique_ptr<Screen> screen)
{
    co_await untilTheFirstScreen(navigator);
    if (navigator) {
        navigator->navigateTo(std::move(screen));
    }
}

} // namespace

Completion<QVariant> navigateTo(std::unique_ptr<Screen> screen)
{
    Navigator* shown = windowNavigator();
    if (shown && shown->depth() > 0) {
        return shown->navigateTo(std::move(screen));
    }
    // A copy: it outlives a screen that is dropped, whose end answers it with nothing.
    const Completion<QVariant> answer = screen->result();
    if (shown) {
        auto waiting = showAboveTheFirstScreen(shown, std::move(screen));
        Q_UNUSED(waiting);
    }
    return answer;
}

QCoro::Task<std::optional<QVariant>> showInWindow(InWindowDialog* dialog)
{
    std::optional<QVariant> answer;
    RootView* root = RootView::instance();
    if (root == nullptr) {
        delete dialog;
        co_return answer;
    }
    auto shown = root->showDialog(dialog);
    answer = co_await std::move(shown);
    co_return answer;
}

} // namespace vornalis
