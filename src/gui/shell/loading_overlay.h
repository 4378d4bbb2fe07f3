#pragma once
// The global loading overlay: while a story runs behind it, a dark barrier covers the window and
// swallows every click and key, with a spinner and the story's message. It follows the app-wide
// loading state, where the last show or hide wins.
#include <QWidget>

class QLabel;
class QTimer;

namespace vornalis {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_colour;
    QTimer* m_timer;
    int m_angle = 0;
};

class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget* parent = nullptr);
    QString message() const;

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void sync();
    QLabel* m_message;
};

} // namespace vornalis
