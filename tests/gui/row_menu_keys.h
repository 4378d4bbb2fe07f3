#pragma once
// A row's menu driven from the keyboard as a user drives it: Shift+F10 on the row the list's
// keyboard stands on opens it, the arrow keys go down to an entry and Return chooses it.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace vornalis::test {

// Shift+F10 on the list's current row: its menu once it pops up, or none.
inline QMenu* openRowMenuWithKeys(QAbstractItemView* list)
{
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000))
        << "no menu pops up";
    return menu;
}

// The arrow keys down to the entry, then Return. Once the menu is gone `window` is made active
// again: the headless platform does not give a window back its activation when a pop-up closes, as
// a window manager does.
inline void chooseWithKeys(QMenu* menu, const QString& entry, QWidget* window)
{
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 10 && (!menu->activeAction() || menu->activeAction()->text() != entry); ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == entry) << entry.toStdString();
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace vornalis::test
