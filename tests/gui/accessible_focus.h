#pragma once
// What assistive technologies are told has the keyboard, for the tests that check that the focus is
// both seen and told.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace vornalis::test {

inline std::string focusHolderName(const QObject* object)
{
    if (!object) {
        return "nothing";
    }
    const auto* widget = qobject_cast<const QWidget*>(object);
    return std::string(object->metaObject()->className()) + " \""
        + (widget ? widget->accessibleName().toStdString() : std::string()) + "\"";
}

// The application's focused child, followed down; the widget that holds the deepest one (a list
// holds its rows), or none when that widget does not say it is focused. (A list's rows are asked on
// their own: the headless platform runs no assistive technology, for which the rows' accessible
// views are kept up to date.)
inline QWidget* accessibleFocus()
{
    QAccessibleInterface* at = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface* deepest = nullptr;
    for (int depth = 0; at && depth < 60; ++depth) {
        QAccessibleInterface* next = at->focusChild();
        if (!next || next == at) {
            break;
        }
        deepest = next;
        at = next;
    }
    while (deepest && !deepest->object()) {
        deepest = deepest->parent();
    }
    return deepest && deepest->state().focused ? qobject_cast<QWidget*>(deepest->object()) : nullptr;
}

// The keyboard is on `expected`, in the active window, it shows so, and assistive technologies are
// told so.
inline void expectKeyboardOn(QWidget* expected, const std::string& when)
{
    SCOPED_TRACE(when);
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 5000))
        << "the keyboard is on " << focusHolderName(QApplication::focusWidget()) << ", not on "
        << focusHolderName(expected);
    EXPECT_EQ(QApplication::activeWindow(), expected->window()) << "no window of the program takes the keyboard";
    EXPECT_TRUE(expected->hasFocus()) << "the focus does not show";
    EXPECT_EQ(accessibleFocus(), expected) << "assistive technologies are told " << focusHolderName(accessibleFocus());
}

} // namespace vornalis::test
