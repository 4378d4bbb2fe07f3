#pragma once
// A dialog drawn inside the window, above the screens, that a story awaits as a coroutine. Its
// title, content and action buttons (the cancelling one first) are laid out by this frame; the
// dialog closes itself with a result, or with nothing when dismissed (Escape, a click outside when
// it allows that, or being destroyed).
#include "gui/shell/completion.h"
#include "gui/shell/questions.h"

#include <QFrame>
#include <QVariant>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vornalis {

class InWindowDialog : public QFrame {
    Q_OBJECT
public:
    enum class Placement { centre, bottomSheet };

    explicit InWindowDialog(QWidget* parent = nullptr);
    ~InWindowDialog() override;

    // Closes the dialog with its answer (once; later calls do nothing).
    void close(std::optional<QVariant> result);
    // Escape: closes with the dismissal answer, unless the dialog is busy.
    virtual void onBack() { closeDismissed(); }
    // A click outside the dialog: closes with the dismissal answer when allowed.
    virtual void onOutsideClick()
    {
        if (m_closesOnOutsideClick) {
            closeDismissed();
        }
    }
    void setClosesOnOutsideClick(bool value) { m_closesOnOutsideClick = value; }
    // What Escape and a click outside answer (nothing by default).
    void setDismissResult(std::optional<QVariant> value) { m_dismissResult = std::move(value); }

    Placement placement() const { return m_placement; }
    void setPlacement(Placement value) { m_placement = value; }

    const Completion<QVariant>& result() const { return m_result; }
    bool isClosed() const { return m_result.isCompleted(); }

    // A short stable name (screenshots).
    virtual QString dialogName() const = 0;
    // Where the keyboard focus goes when the dialog opens.
    virtual QWidget* firstFocus() { return nullptr; }
    // The question the dialog asks, when it asks the user to choose between actions.
    std::optional<Question> question() const { return m_question; }

Q_SIGNALS:
    void closed();

protected:
    void setTitle(const QString& title);
    void setQuestion(Question question) { m_question = question; }
    QVBoxLayout* content() const { return m_content; }
    // Adds an action button to the row at the bottom, in order.
    QPushButton* addAction(const QString& text, bool isDefault = false);
    QLabel* titleLabel() const { return m_title; }

private:
    void closeDismissed() { close(m_dismissResult); }

    QLabel* m_title = nullptr;
    QVBoxLayout* m_content = nullptr;
    QHBoxLayout* m_actions = nullptr;
    Completion<QVariant> m_result;
    std::optional<QVariant> m_dismissResult;
    std::optional<Question> m_question;
    bool m_closesOnOutsideClick = false;
    Placement m_placement = Placement::centre;
};

} // namespace vornalis
