#pragma once
// Adding a vault to the device: the kind of vault, the way to get a personal vault, then a new empty
// vault. Every step shares one frame: the body, a close cross back to the vault list, and a bottom
// bar with a back button and a continue button.
#include "gui/services/navigator.h"

#include <QCoroTask>
#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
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
    QPushButton* m_back;
    QPushButton* m_continue;
};

// A radio with a card: the card's border shows the choice, a click anywhere on it chooses it.
class VaultSetupRadio : public QFrame {
    Q_OBJECT
public:
    VaultSetupRadio(QRadioButton* radio, QWidget* content, QWidget* parent = nullptr);
    QRadioButton* radio() const { return m_radio; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void sync();
    QRadioButton* m_radio;
    QFrame* m_card;
};

// A step that offers a choice of radios: the keyboard starts on the first, which is chosen, and
// "Continue" opens the next step.
class CreateVaultChoiceScreen : public CreateVaultScaffold {
    Q_OBJECT
public:
    using CreateVaultScaffold::CreateVaultScaffold;
    QWidget* firstFocus() override;

protected:
    // Adds a radio named `name` with its card to the body; the first one added is chosen.
    void addChoice(const QString& name, QWidget* card);
    void onContinue() override;
    virtual Screen* nextScreen() = 0;

private:
    QRadioButton* m_first = nullptr;
};

class CreateVaultScreen : public CreateVaultChoiceScreen {
    Q_OBJECT
public:
    explicit CreateVaultScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("create_vault"); }

protected:
    void onBack() override;
    Screen* nextScreen() override;
};

class CreatePersoVaultScreen : public CreateVaultChoiceScreen {
    Q_OBJECT
public:
    explicit CreatePersoVaultScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("create_perso_vault"); }

protected:
    Screen* nextScreen() override;
};

class CreateVirginVaultScreen : public CreateVaultScaffold {
    Q_OBJECT
public:
    explicit CreateVirginVaultScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("create_virgin_vault"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

protected:
    void onContinue() override;

private:
    QCoro::Task<void> create(QString name);
    void refresh();
    // The vault-name rules: required, and not a name already used by a personal vault.
    std::optional<QString> validateName() const;

    QLineEdit* m_name;
    QLabel* m_nameError;
    QCheckBox* m_terms;
    QPushButton* m_termsLink;
    bool m_creating = false;
};

} // namespace vornalis
