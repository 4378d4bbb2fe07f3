#pragma once
// Choosing a new master password: typed twice, rated while typed, and checked against the rules
// (which block the button only where special characters are required). Pops with the password, or
// with nothing when the user leaves.
#include "business_logic/services/strength/vornalis_zxcvbn.h"
#include "gui/shell/navigator.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vornalis {

class MasterPasswordStrengthWidget;
class SteadyLabel;

class CreateMasterPasswordScreen : public Screen {
    Q_OBJECT
public:
    CreateMasterPasswordScreen(const QString& title, bool requireSpecialCharacters, QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("create_master_password"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

private:
    void onPasswordChanged();
    void recompute();
    void submit();

    bool m_requireSpecialCharacters;
    VornalisZxcvbn m_estimator;
    QString m_localeName; // "fr_FR": the language, then the country when there is one
    QLabel* m_suggestion;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    SteadyLabel* m_validation;
    SteadyLabel* m_different;
    MasterPasswordStrengthWidget* m_strength;
    QPushButton* m_submit;
    bool m_match = false;
    bool m_typed = false; // the password field has held a character
};

// The strength meter: a teal bar that fills with the score (0 to 4) and its label, then the
// estimator's warning and suggestions, in rooms as tall as the tallest advice.
class MasterPasswordStrengthWidget : public QWidget {
    Q_OBJECT
public:
    explicit MasterPasswordStrengthWidget(QWidget* parent = nullptr);
    void setEstimate(int score, const QString& warning, const QStringList& suggestions);
    // "WEAK" below 3, "STRONG" at 3, "VERY STRONG" at 4.
    static QString labelFor(int score);
    QString label() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Bar;
    // "- " and a suggestion a line, each once.
    static QString suggestionLines(const QStringList& suggestions);

    Bar* m_bar;
    QLabel* m_warningIcon;
    SteadyLabel* m_warning;
    QLabel* m_suggestionsTitle;
    SteadyLabel* m_suggestions;
};

// Pushes the master password screen and answers the chosen password, or nothing when the user left.
QCoro::Task<std::optional<QString>> askNewMasterPassword(bool requireSpecialCharacters);

} // namespace vornalis
