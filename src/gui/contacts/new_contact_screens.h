#pragma once
// The two sides of making a trusted contact. The inviting user names the future contact and the
// name it presents itself under (step 1/2), then shows the invitation as a QR code, a code and a
// ready-made message (step 2/2). The invited user types the code (step 1/2), then chooses the name
// under which the inviter will appear (step 2/2). All work on the current personal vault; every
// "Finish" and the last step's success return to the vault screen.
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/services/helpers/date_time.h"
#include "gui/shell/navigator.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vornalis {

class PhysicalDataTransferCodeInput;

class NewContactScreen : public Screen {
    Q_OBJECT
public:
    // With an initial name the contact of that name is invited again.
    explicit NewContactScreen(std::optional<QString> initialName = std::nullopt, QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("new_contact"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

    QLineEdit* contactNameField() const { return m_contactName; }
    QLineEdit* inviterNameField() const { return m_inviterName; }
    QLabel* contactNameError() const { return m_contactNameError; }
    QPushButton* nextButton() const { return m_next; }
    void next();

    // Why a contact name cannot be used (required, or another contact's name), or nothing.
    static std::optional<QString> contactNameError(const QString& name, const std::optional<QString>& initialName);

private:
    std::optional<QString> m_initialName;
    QLineEdit* m_contactName;
    QLineEdit* m_inviterName;
    QLabel* m_contactNameError;
    QPushButton* m_next;
    bool m_running = false;
};

class NewContactQRScreen : public Screen {
    Q_OBJECT
public:
    NewContactQRScreen(QString contactName, QString inviterName, QString code, DateTime expiry,
                       QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("new_contact_qr"); }
    QWidget* firstFocus() override;

    // The custom-scheme link in the QR code, and the message with its web link.
    const QString& qrLink() const { return m_qrLink; }
    const QString& message() const { return m_message; }
    QLabel* qrCode() const { return m_qr; }
    QPushButton* finishButton() const { return m_finish; }

private:
    QString m_qrLink;
    QString m_message;
    QLabel* m_qr;
    QPushButton* m_finish;
};

class NewContactScanScreen : public Screen {
    Q_OBJECT
public:
    explicit NewContactScanScreen(QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("new_contact_scan"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }
    QPushButton* validateButton() const { return m_validate; }
    // A scanned or pasted text: the code of an invitation link, or the empty text for anything
    // that is not one.
    void onScanned(const QString& text);
    void validate();

    static QString codeFromInvitationLink(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PhysicalDataTransferCodeInput* m_code;
    QPushButton* m_validate;
    bool m_running = false;
};

class NewContactSetNameScreen : public Screen {
    Q_OBJECT
public:
    explicit NewContactSetNameScreen(TrustedContactData data, QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("new_contact_name"); }
    QWidget* firstFocus() override;

    QLineEdit* nameField() const { return m_name; }
    QLabel* nameError() const { return m_error; }
    QPushButton* validateButton() const { return m_validate; }
    void validate();

private:
    TrustedContactData m_data;
    QLineEdit* m_name;
    QLabel* m_error;
    QPushButton* m_validate;
    bool m_running = false;
};

} // namespace vornalis
