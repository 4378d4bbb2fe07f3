#pragma once
// Typing over what a form's field holds, as a user selecting it all and typing anew.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace vornalis::test {

inline void retype(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

inline void retype(QPlainTextEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace vornalis::test
