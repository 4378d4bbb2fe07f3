#pragma once
#include <QWidget>

namespace vornalis {

// Gives the keyboard focus to the first control inside `container` that Tab reaches; false when
// there is none.
inline bool focusFirstIn(QWidget* container)
{
    for (QWidget* w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && container->isAncestorOf(w)
            && w->isVisibleTo(container)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace vornalis
