#include "gui/kit/current_row.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>

#include <utility>

namespace vornalis {

namespace {

// Whether the list has the keyboard, or has it back as soon as its window is active again or the
// menu it opened closes: it stays its window's focus widget meanwhile.
bool holdsTheKeyboard(const QAbstractItemView* view)
{
    const QWidget* window = view->window();
    return window && window->focusWidget() == view;
}

class CurrentRowKeeper final : public QObject {
public:
    static constexpr const char* kName = "currentRowKeeper";

    explicit CurrentRowKeeper(QAbstractItemView* view) : QObject(view), m_view(view)
    {
        setObjectName(QString::fromLatin1(kName));
        view->installEventFilter(this);
    }

    QModelIndex row() const
    {
        return m_view->currentIndex().isValid() ? m_view->currentIndex() : QModelIndex(m_setAside);
    }

    void setRow(const QModelIndex& row)
    {
        if (holdsTheKeyboard(m_view)) {
            m_setAside = QPersistentModelIndex();
            const bool scrolls = m_view->hasAutoScroll();
            m_view->setAutoScroll(false);
            m_view->setCurrentIndex(row);
            m_view->setAutoScroll(scrolls);
            return;
        }
        m_setAside = row;
        clearCurrent();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view) {
            return false;
        }
        if (event->type() == QEvent::FocusOut && !holdsTheKeyboard(m_view)) {
            if (m_view->currentIndex().isValid()) {
                m_setAside = m_view->currentIndex();
                clearCurrent();
            }
        } else if (event->type() == QEvent::FocusIn) {
            comeBack(static_cast<QFocusEvent*>(event)->reason());
        }
        return false;
    }

private:
    void clearCurrent()
    {
        if (QItemSelectionModel* selection = m_view->selectionModel();
            selection && selection->currentIndex().isValid()) {
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
    }
    // Before the list hears of the focus: a click chooses the row under it; the keyboard comes back
    // to the row it left, where the list is scrolled to or not.
    void comeBack(Qt::FocusReason reason)
    {
        const QPersistentModelIndex row = std::exchange(m_setAside, QPersistentModelIndex());
        QItemSelectionModel* selection = m_view->selectionModel();
        if (reason == Qt::MouseFocusReason || !row.isValid() || !selection || selection->currentIndex().isValid()) {
            return;
        }
        const bool scrolls = m_view->hasAutoScroll();
        m_view->setAutoScroll(false);
        selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        m_view->setAutoScroll(scrolls);
    }

    QAbstractItemView* m_view;
    QPersistentModelIndex m_setAside;
};

CurrentRowKeeper* keeperOf(const QAbstractItemView* view)
{
    // Only this file makes an object of that name.
    return static_cast<CurrentRowKeeper*>(
        view->findChild<QObject*>(QString::fromLatin1(CurrentRowKeeper::kName), Qt::FindDirectChildrenOnly));
}

} // namespace

void keepCurrentRowWithTheFocus(QAbstractItemView* view)
{
    if (!keeperOf(view)) {
        new CurrentRowKeeper(view);
    }
}

QModelIndex keyboardRow(const QAbstractItemView* view)
{
    if (const CurrentRowKeeper* keeper = keeperOf(view)) {
        return keeper->row();
    }
    return view->currentIndex();
}

void setKeyboardRow(QAbstractItemView* view, const QModelIndex& row)
{
    if (CurrentRowKeeper* keeper = keeperOf(view)) {
        keeper->setRow(row);
        return;
    }
    const bool scrolls = view->hasAutoScroll();
    view->setAutoScroll(false);
    view->setCurrentIndex(row);
    view->setAutoScroll(scrolls);
}

} // namespace vornalis
