#pragma once
// Short messages at the bottom of the window for the outcome of a story: errors, successes and
// information. A toast replaces the ones on screen and leaves after five seconds, or after the time
// its text takes to read when that is longer; several shown together stack upwards. A toast shows
// its whole text (up to twelve lines, shrinking from 14 to 12 px before it is cut), keeps clear of
// the control that has the keyboard focus, and never takes the focus or a click.
//
// A toast may offer one action (a button under its text, reached with the mouse or with Tab like
// any other button, never given the focus by itself). It stays half a minute, since what it offers
// may be wanted after a look elsewhere; its action runs at most once, and the toast then goes. It
// goes too with the screen that made the offer: what it offers belonged to that screen (the
// password of a vault since locked is offered no more).
#include "gui/kit/notifications.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace vornalis {

// How a toast shows a text: its pixel size, the text as shown (cut with an ellipsis past twelve
// lines) and its number of lines.
struct ToastLayout {
    int pixelSize;
    QString shownText;
    int lineCount;
};
ToastLayout toastLayout(const QString& text);
// How long a toast with this text stays, in milliseconds.
int toastLifeMs(const QString& text);

class ToastLayer : public QWidget {
    Q_OBJECT
public:
    explicit ToastLayer(QWidget* parent = nullptr);

    void show(const QString& text, NotificationType type);
    // Replaces the toasts on screen with one that offers `actionLabel`, for as long as `owner` (the
    // screen that made the offer; none: no such bound) lives.
    void showWithAction(const QString& text, NotificationType type, const QString& actionLabel,
                        std::function<void()> action, QObject* owner);
    // Keeps the toasts on screen and adds these, the first one lowest.
    void showMultiple(const QList<QPair<QString, NotificationType>>& toasts);
    // The texts on screen (whole, as given), lowest first.
    QStringList texts() const;
    QList<QWidget*> toastWidgets() const;
    void clear();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* add(const QString& text, NotificationType type, int position, int lifeMs);
    void remove(QWidget* toast);
    void place();
    // Clicks reach the toasts' actions, and pass through everywhere else.
    void updateClickableArea();

    struct Toast {
        QWidget* widget;
        int position;
        bool hasAction = false;
    };
    QList<Toast> m_toasts;
};

} // namespace vornalis
