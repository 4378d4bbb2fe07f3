#pragma once
// The frame of every step that adds a vault to the device, whatever the way (a new vault, a paired
// one, a recovered one, an organisation's): the body, a close cross back to the vault list, and a
// bottom bar with a back button and a continue button.
#include "gui/shell/navigator.h"

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class CreateVaultScaffold : public Screen {
    Q_OBJECT
public:
    explicit CreateVaultScaffold(QWidget* parent = nullptr);

protected:
    // Call once from the subclass's constructor.
    void setUp(const QString& backLabel, const QString& continueLabel);
    QVBoxLayout* body() const { return m_body; }
    QWidget* bodyWidget() const { return m_bodyWidget; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* backButton() const { return m_back; }
    // The bar's back button: the system back action (which asks first when something typed
    // would be lost).
    virtual void onBack();
    virtual void onContinue() = 0;

private:
    QWidget* m_bodyWidget;
    QVBoxLayout* m_body;
    QToolButton* m_close = nullptr;
    QPushButton* m_back;
    QPushButton* m_continue;
};

} // namespace vornalis
