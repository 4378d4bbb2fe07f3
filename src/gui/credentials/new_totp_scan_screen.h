#pragma once
// The screen on which the user types or pastes a one-time-password key for an account: a setup
// link ("otpauth://...") or a Base32 key. It closes with the key, or with nothing on back.
#include "business_logic/external_models/totp_url_descriptor.h"
#include "gui/shell/navigator.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vornalis {

class NewTotpScanScreen : public Screen {
    Q_OBJECT
public:
    explicit NewTotpScanScreen(QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("new_totp"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

    QLineEdit* keyField() const { return m_key; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* validateButton() const { return m_validate; }
    QToolButton* scanButton() const { return m_scan; }
    // Reads the field; closes with the key when it is valid, else says why under the field.
    void save();

    // What a screen pushed for its result answers: the key, or none.
    static std::optional<TotpUrlDescriptor> keyOf(const std::optional<QVariant>& result);

private:
    QToolButton* m_scan;
    QLineEdit* m_key;
    QLabel* m_error;
    QPushButton* m_validate;
};

} // namespace vornalis
