#pragma once
// Short messages at the bottom of the window for the outcome of a story: errors, successes and
// information. A toast replaces the ones on screen and leaves after five seconds; several shown
// together stack upwards. They never take the keyboard focus or a click.
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTimer;

namespace vornalis {

enum class NotificationType { error, info, success };

class ToastLayer : public QWidget {
    Q_OBJECT
public:
    explicit ToastLayer(QWidget* parent = nullptr);

    void show(const QString& text, NotificationType type);
    // Keeps the toasts on screen and adds these, the first one lowest.
    void showMultiple(const QList<QPair<QString, NotificationType>>& toasts);
    // The texts on screen, lowest first.
    QStringList texts() const;
    void clear();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void add(const QString& text, NotificationType type, int position);
    void place();

    struct Toast {
        QWidget* widget;
        int position;
    };
    QList<Toast> m_toasts;
};

// What stories and screens call to show a toast; they go to the window's toast layer (and only to
// the log when there is no window).
class VornalisNotifications {
public:
    static void error(const QString& text);
    static void success(const QString& text);
    static void info(const QString& text);
    static void multiple(const QList<QPair<QString, NotificationType>>& toasts);
};

} // namespace vornalis
