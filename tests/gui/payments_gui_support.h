#pragma once
// What the payment GUI tests share: reaching the payments tab of the vault screen on top of the
// navigator, and reading menus and vault logs.
#include "gui/pages/vault_screen.h"
#include "gui/services/navigator.h"
#include "gui/widgets/payments_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace vornalis::test {

// Stands in for the vault screen's payments tab while it has none: the tab's page on a screen of
// its own above the vault screen.
class PaymentsHostScreen : public Screen {
public:
    PaymentsHostScreen()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new PaymentsView(this);
        layout->addWidget(view);
    }
    QString screenName() const override { return QStringLiteral("payments_host"); }
    QWidget* firstFocus() override { return view->firstFocus(); }
    PaymentsView* view;
};

// The payments tab of the vault screen on top, shown.
inline PaymentsView* showPaymentsTab(Navigator* navigator)
{
    if (!QTest::qWaitFor([&] { return qobject_cast<VaultScreen*>(navigator->top()) != nullptr; }, 20000)) {
        return nullptr;
    }
    auto* host = new PaymentsHostScreen;
    navigator->push(host);
    QTest::qWait(1);
    return host->view;
}

// Chooses a menu entry with the keyboard (arrows, then Enter). The window is made active again
// once the menu is gone: the headless platform does not hand activation back as a window manager
// does.
inline void choose(QMenu* menu, int index, QWidget* window)
{
    QList<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            entries.append(action);
        }
    }
    QAction* wanted = entries.at(index < 0 ? entries.size() + index : index);
    for (int i = 0; i < 10 && menu->activeAction() != wanted; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
    }
    ASSERT_EQ(menu->activeAction(), wanted);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

inline QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts.append(action->text());
        }
    }
    return texts;
}

} // namespace vornalis::test
