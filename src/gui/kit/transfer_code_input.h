#pragma once
// The field of a one-time transfer code (three groups of eight letters or digits joined by "-"),
// shared by every screen that takes one: pairing a new device, recovering a vault, the forgotten
// password and a new trusted contact. The mask writes the dashes as the user types; Enter hands the
// code to the host screen, which validates the field before using it.
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vornalis {

class SteadyLabel;

// Why a typed transfer code cannot be used ("This field is required", "Wrong format"), or the
// empty text when it has the right shape.
QString transferCodeError(const QString& code);

class PhysicalDataTransferCodeInput : public QWidget {
    Q_OBJECT
public:
    explicit PhysicalDataTransferCodeInput(std::function<void()> onSubmit, QWidget* parent = nullptr);

    QString code() const;
    void setCode(const QString& code);
    // Shows the field's error under it, or clears it (its room stays); answers whether the code can
    // be used.
    bool validate();

    QLineEdit* field() const { return m_field; }
    QToolButton* scanButton() const { return m_scan; }
    // Empty while there is no error.
    QLabel* errorLabel() const;

private:
    std::function<void()> m_onSubmit;
    QToolButton* m_scan;
    QLineEdit* m_field;
    SteadyLabel* m_error;
};

} // namespace vornalis
