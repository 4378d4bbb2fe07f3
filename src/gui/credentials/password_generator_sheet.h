#pragma once
// The sheet that proposes four secrets of one adjustable length (8 to 30, 16 at first): a password
// with special characters, one without, a six-digit PIN and a passphrase. Choosing one closes the
// sheet with it and copies it as a secret.
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>

#include <array>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace vornalis {

// One proposal of the sheet: a click, Enter or Space chooses it.
class GeneratorChoice : public QFrame {
    Q_OBJECT
public:
    GeneratorChoice(const QString& name, QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class PasswordGeneratorSheet : public InWindowDialog {
    Q_OBJECT
public:
    static constexpr int kMinLength = 8;
    static constexpr int kMaxLength = 30;
    static constexpr int kInitialLength = 16;

    PasswordGeneratorSheet();
    QString dialogName() const override { return QStringLiteral("password_generator"); }
    QWidget* firstFocus() override;

    int length() const { return m_length; }
    void setLength(int length);
    void regenerate();
    // The four proposals, in the order of the rows.
    std::array<QString, 4> proposals() const { return m_proposals; }
    GeneratorChoice* choiceRow(int index) const { return m_rows[index]; }
    QSlider* slider() const { return m_slider; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

    // The locale name the passphrase follows: language, then "_" and the country when there is one.
    static QString passphraseLocaleName(const QLocale& locale);

private:
    std::array<QString, 4> m_proposals;
    std::array<GeneratorChoice*, 4> m_rows{};
    std::array<QLabel*, 4> m_values{};
    int m_length = kInitialLength;
    QLabel* m_lengthLabel;
    QSlider* m_slider;
    QToolButton* m_minus;
    QToolButton* m_plus;
};

// Opens the sheet; answers the chosen secret (already copied to the clipboard), or nothing when it
// was closed without a choice.
QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet();

} // namespace vornalis
