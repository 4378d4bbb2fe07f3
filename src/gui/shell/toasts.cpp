#include "gui/shell/toasts.h"

#include "gui/theme/theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr int kToastWidth = 240;
constexpr int kToastPadding = 12;
constexpr int kToastIconSize = 20;
constexpr int kToastSpacing = 8;
constexpr int kToastBottom = 30;
constexpr int kToastStep = 64;
constexpr int kToastLifeMs = 5000;
constexpr int kActionToastLifeMs = 30000;
constexpr int kToastGap = 8; // between a toast and the focused control it keeps clear of
constexpr int kLargestTextPx = 14;
constexpr int kSmallestTextPx = 12;
constexpr int kMostLines = 12;

QString toastIcon(NotificationType type)
{
    switch (type) {
    case NotificationType::error:
        return iconText(Icon::error);
    case NotificationType::success:
        return iconText(Icon::checkCircle);
    case NotificationType::info:
        return iconText(Icon::info);
    }
    return {};
}

QColor toastColour(NotificationType type)
{
    switch (type) {
    case NotificationType::error:
        return Theme::red();
    case NotificationType::success:
        return Theme::teal();
    case NotificationType::info:
        return QColor(Qt::white);
    }
    return {};
}

QFont toastFont(int pixelSize)
{
    QFont font = Theme::textFont(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

int textWidth() { return kToastWidth - 2 * kToastPadding - kToastIconSize - kToastSpacing; }

// The longest beginning of `word` that fits `width`, cut between characters the eye sees as one
// (at least one of them).
qsizetype fittingPrefix(const QString& word, const QFontMetricsF& metrics, int width)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    qsizetype fits = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        if (fits > 0 && metrics.horizontalAdvance(word.left(next)) > width) {
            break;
        }
        fits = next;
    }
    return fits;
}

// Where a word wider than a line breaks: after the last separator of a path or an address ("/",
// "\\", "-", "_") or before its last dot (an extension) in the line's second half, so that each
// line ends on a whole name; between characters at the line's end when it has none there.
qsizetype wordBreak(const QString& word, const QFontMetricsF& metrics, int width)
{
    const qsizetype fits = fittingPrefix(word, metrics, width);
    for (qsizetype at = fits; at > fits / 2 && at > 1; --at) {
        const QChar before = word.at(at - 1);
        if (before == QLatin1Char('/') || before == QLatin1Char('\\') || before == QLatin1Char('-')
            || before == QLatin1Char('_') || (at < word.size() && word.at(at) == QLatin1Char('.'))) {
            return at;
        }
    }
    return fits;
}

// The lines of `text` laid out at `width` in `font`: broken at spaces only (a hyphen or an
// apostrophe is part of its word, and a non-breaking space holds its neighbours together); a word
// wider than a line, such as a long path or address, is broken at a separator (wordBreak).
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    const QFontMetricsF metrics(font);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        bool started = false;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            if (started) {
                const QString longer = line + QLatin1Char(' ') + word;
                if (metrics.horizontalAdvance(longer) <= width) {
                    line = longer;
                    continue;
                }
                lines.append(line);
            }
            while (metrics.horizontalAdvance(word) > width) {
                const qsizetype cut = wordBreak(word, metrics, width);
                lines.append(word.left(cut));
                word = word.mid(cut);
            }
            line = word;
            started = true;
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

ToastLayout toastLayout(const QString& text)
{
    // The text shrinks a pixel at a time to fit its lines; below the smallest size it is cut.
    for (int px = kLargestTextPx; px >= kSmallestTextPx; --px) {
        const QStringList lines = wrappedLines(text, toastFont(px), textWidth());
        if (lines.size() <= kMostLines || px == kSmallestTextPx) {
            // The lines as laid out here, so that the label breaks them nowhere else.
            ToastLayout out{px, lines.join(QLatin1Char('\n')), int(std::min<qsizetype>(lines.size(), kMostLines))};
            if (lines.size() > kMostLines) {
                // The twelfth line runs into the thirteenth and ends with an ellipsis.
                const QFontMetrics metrics(toastFont(px));
                QStringList kept = lines.mid(0, kMostLines);
                kept.last() = metrics.elidedText(kept.last() + lines[kMostLines], Qt::ElideRight, textWidth());
                out.shownText = kept.join(QLatin1Char('\n'));
            }
            return out;
        }
    }
    return {kLargestTextPx, text, 1};
}

int toastLifeMs(const QString& text)
{
    // Five seconds, or the time to read it at a calm pace (about 15 characters a second) with a
    // second to notice it, when that is longer; never more than fifteen.
    const qsizetype readingMs = 1000 + text.size() * 65;
    return int(std::clamp<qsizetype>(readingMs, kToastLifeMs, 15000));
}

ToastLayer::ToastLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // A toast keeps clear of the control that has the focus, wherever the focus goes.
    connect(qApp, &QApplication::focusChanged, this, [this] { place(); });
}

void ToastLayer::show(const QString& text, NotificationType type)
{
    clear();
    add(text, type, 0, toastLifeMs(text));
}

void ToastLayer::showWithAction(const QString& text, NotificationType type, const QString& actionLabel,
                                std::function<void()> action, QObject* owner)
{
    clear();
    QWidget* toast = add(text, type, 0, kActionToastLifeMs);
    auto* button = new QPushButton(actionLabel.toUpper(), toast);
    button->setObjectName(QStringLiteral("toastAction"));
    button->setAccessibleName(actionLabel);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    auto* column = static_cast<QVBoxLayout*>(toast->layout());
    column->addWidget(button, 0, Qt::AlignRight);
    toast->setFixedHeight(toast->minimumHeight() + button->sizeHint().height() + column->spacing());
    connect(button, &QPushButton::clicked, this, [this, toast, action] {
        remove(toast);
        if (action) {
            action();
        }
    });
    if (owner) {
        connect(owner, &QObject::destroyed, toast, [this, toast] { remove(toast); });
    }
    m_toasts.last().hasAction = true;
    button->show();
    place();
}

void ToastLayer::showMultiple(const QList<QPair<QString, NotificationType>>& toasts)
{
    for (int i = 0; i < toasts.size(); ++i) {
        add(toasts[i].first, toasts[i].second, i, toastLifeMs(toasts[i].first));
    }
}

QStringList ToastLayer::texts() const
{
    QStringList out;
    for (const Toast& toast : m_toasts) {
        out.append(toast.widget->accessibleName());
    }
    return out;
}

QList<QWidget*> ToastLayer::toastWidgets() const
{
    QList<QWidget*> out;
    for (const Toast& toast : m_toasts) {
        out.append(toast.widget);
    }
    return out;
}

void ToastLayer::clear()
{
    for (const Toast& toast : m_toasts) {
        toast.widget->hide();
        toast.widget->deleteLater();
    }
    m_toasts.clear();
    updateClickableArea();
}

void ToastLayer::remove(QWidget* toast)
{
    m_toasts.removeIf([toast](const Toast& t) { return t.widget == toast; });
    toast->hide();
    toast->deleteLater();
    place();
}

QWidget* ToastLayer::add(const QString& text, NotificationType type, int position, int lifeMs)
{
    auto* toast = new QFrame(this);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setFixedWidth(kToastWidth);
    toast->setAccessibleName(text);
    auto* column = new QVBoxLayout(toast);
    column->setContentsMargins(kToastPadding, kToastPadding, kToastPadding, kToastPadding);
    column->setSpacing(kToastSpacing);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kToastSpacing);
    column->addLayout(row);
    auto* icon = new QLabel(toastIcon(type), toast);
    icon->setFont(Theme::iconFont(kToastIconSize));
    icon->setFixedWidth(kToastIconSize);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(toastColour(type).name()));
    const ToastLayout fitted = toastLayout(text);
    auto* label = new QLabel(fitted.shownText, toast);
    label->setObjectName(QStringLiteral("toastText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false); // broken into lines already
    label->setFont(toastFont(fitted.pixelSize));
    label->setFixedWidth(textWidth());
    // All its lines, never clipped: the height comes from the laid-out lines, not a guess.
    const QFontMetrics metrics(label->font());
    const int textHeight = std::max(label->sizeHint().height(), fitted.lineCount * metrics.lineSpacing());
    label->setFixedHeight(textHeight);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1, Qt::AlignTop);
    toast->setFixedHeight(textHeight + 2 * kToastPadding);
    toast->show();
    m_toasts.append(Toast{toast, position});
    auto* timer = new QTimer(toast);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, toast] { remove(toast); });
    timer->start(lifeMs);
    place();
    raise();
    return toast;
}

void ToastLayer::place()
{
    // The control with the keyboard focus, in this layer's coordinates: toasts stay above it (a
    // toast's own action excepted).
    QRect keepClear;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->isVisible() && parentWidget() && parentWidget()->isAncestorOf(focus) && !isAncestorOf(focus)) {
        keepClear = QRect(focus->mapTo(parentWidget(), QPoint(0, 0)), focus->size());
    }
    int lowestFreeBottom = height();
    QList<Toast> byPosition = m_toasts;
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [](const Toast& a, const Toast& b) { return a.position < b.position; });
    for (const Toast& toast : byPosition) {
        const int toastHeight = toast.widget->height();
        const int x = (width() - kToastWidth) / 2;
        int bottom = std::min(height() - kToastBottom - kToastStep * toast.position, lowestFreeBottom);
        QRect rect(x, bottom - toastHeight, kToastWidth, toastHeight);
        if (!keepClear.isNull() && rect.intersects(keepClear) && keepClear.top() - kToastGap - toastHeight >= 0) {
            bottom = keepClear.top() - kToastGap;
            rect.moveBottom(bottom - 1);
        }
        toast.widget->setGeometry(rect);
        lowestFreeBottom = rect.top() - 4;
    }
    updateClickableArea();
}

void ToastLayer::updateClickableArea()
{
    // The layer covers the window: only the toasts that offer an action take clicks, the rest of
    // it lets them through to what lies under it.
    QRegion actions;
    for (const Toast& toast : m_toasts) {
        if (toast.hasAction) {
            actions += toast.widget->geometry();
        }
    }
    if (actions.isEmpty()) {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        return;
    }
    // The plain toasts stay drawn; a click on one of them is lost rather than passed on.
    QRegion shown = actions;
    for (const Toast& toast : m_toasts) {
        shown += toast.widget->geometry();
    }
    setMask(shown);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}
void ToastLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace vornalis
