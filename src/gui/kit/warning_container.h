#pragma once
// A warning panel: hard-edged orange and clear diagonal stripes of equal width behind a white box
// that holds an orange information icon and the content. The panel is 80 % of the window's width;
// the stripes number half that width divided by five, so that they keep their look at any size.
#include <QGradientStops>
#include <QPointer>
#include <QWidget>

namespace vornalis {

class WarningContainer : public QWidget {
    Q_OBJECT
public:
    explicit WarningContainer(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The stripes for a panel `width` pixels wide: each stripe's orange then clear half, as the
    // stops of a gradient from 0 to 1.
    static int stripeCount(int width);
    static QGradientStops stripeStops(int stripes);
    // The panel's width in a window `windowWidth` pixels wide.
    static int widthIn(int windowWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindowWidth();

    QWidget* m_content;
    QPointer<QWidget> m_window;
};

} // namespace vornalis
