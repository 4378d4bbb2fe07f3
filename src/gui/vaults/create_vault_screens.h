#pragma once
// Adding a vault to the device: the kind of vault, the way to get a personal vault, then a new empty
// vault. Every step shares one frame (shell/create_vault_scaffold.h).
#include "gui/shell/create_vault_scaffold.h"

#include <QCoroTask>
#include <QFrame>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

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
    QRadioButton* addChoice(const QString& name, QWidget* card);
    void onContinue() override;
    virtual std::unique_ptr<Screen> nextScreen() = 0;
    // The position of the chosen radio, in the order they were added.
    int chosenIndex() const;

    // The radio of each choice, in the order they were added; one group, since each radio sits in a
    // card of its own.
    QList<QRadioButton*> m_choices;
    QButtonGroup* m_group = nullptr;
};

class CreateVaultScreen : public CreateVaultChoiceScreen {
    Q_OBJECT
public:
    explicit CreateVaultScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("create_vault"); }

protected:
    void onBack() override;
    void onContinue() override;
    std::unique_ptr<Screen> nextScreen() override;
};

class CreatePersoVaultScreen : public CreateVaultChoiceScreen {
    Q_OBJECT
public:
    explicit CreatePersoVaultScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("create_perso_vault"); }

protected:
    std::unique_ptr<Screen> nextScreen() override;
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

    QLineEdit* m_name;
    QLabel* m_nameError;
    QCheckBox* m_terms;
    QPushButton* m_termsLink;
    bool m_creating = false;
};

} // namespace vornalis
