#pragma once
// Short messages at the bottom of the window for the outcome of a story: errors, successes and
// information. A toast replaces the ones on screen and leaves after five seconds, or after the time
// its text takes to read when that is longer; several shown together stack upwards. A toast shows
// its whole text (up to twelve lines, shrinking from 14 to 12 px before it is cut), keeps clear of
// the control that has the keyboard focus, and never takes the focus or a click.
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTimer;

namespace vornalis {

enum class NotificationType { error, info, success };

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
    // Keeps the toasts on screen and adds these, the first one lowest.
    void showMultiple(const QList<QPair<QString, NotificationType>>& toasts);
    // The texts on screen (whole, as given), lowest first.
    QStringList texts() const;
    QList<QWidget*> toastWidgets() const;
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
