#pragma once
// What the payment GUI tests share: the card and the IBAN they add, reaching the payments tab of
// the vault screen on top of the navigator, and reading menus and vault logs.
#include "business_logic/external_models/credential_records.h"
#include "gui/payments/payments_view.h"
#include "gui/shell/navigator.h"
#include "gui/vaults/vault_screen.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

namespace vornalis::test {

// The card the tests add through the story, with the CVV and postal code given.
inline CreditCardFields visaCard(std::optional<QString> cvv, QString postalCode)
{
    return {.cardTitle = QStringLiteral("Visa"),
            .cardNumber = QStringLiteral("4970101234567890"),
            .nameOnCard = QStringLiteral("J DOE"),
            .expiryDate = DateTime::fromParts(2030, 12, 1),
            .cvv = std::move(cvv),
            .postalCode = std::move(postalCode)};
}

// The IBAN the tests add through the story: a title and a number, no BIC nor holder.
inline IbanFields bankIban()
{
    return {.ibanTitle = QStringLiteral("Bank"), .ibanNumber = QStringLiteral("FR7630006000011234567890189")};
}

// The payments tab of the vault screen on top, chosen and shown.
inline PaymentsView* showPaymentsTab(Navigator* navigator)
{
    VaultScreen* vault = nullptr;
    if (!QTest::qWaitFor([&] { return (vault = qobject_cast<VaultScreen*>(navigator->top())) != nullptr; }, 20000)) {
        return nullptr;
    }
    vault->selectTab(VaultTab::payment);
    QTest::qWait(1);
    auto* view = vault->findChild<PaymentsView*>();
    return view && view->isVisible() ? view : nullptr;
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
