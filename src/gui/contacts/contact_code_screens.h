#pragma once
// The one-time recovery codes a user shows a trusted contact who lost access: the contact's data
// backup (to recover the vault on a new device) or master-password backup (to reset a forgotten
// password), each as a QR code of its link and as a code to copy, with its expiry. Also the pieces
// these screens share with the invitation screen: a page that scrolls only downwards, the QR code
// of a link and a code with its copy button.
#include "business_logic/services/helpers/date_time.h"
#include "gui/shell/navigator.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vornalis {

// A titled page (app bar with a back arrow) whose body scrolls vertically only.
QVBoxLayout* makeContactPage(Screen* screen, const QString& title);
// A 200-pixel QR code of the link.
QLabel* makeLinkQrCode(const QString& link, QWidget* parent);
// The code in 18 points with its copy button (label "Code", copied as a sensitive value).
QHBoxLayout* makeCodeRow(const QString& code, QWidget* parent);
// A full-width "Finish" that returns to the vault screen.
QPushButton* makeFinishButton(QWidget* parent);

class ContactCodeScreen : public Screen {
    Q_OBJECT
public:
    enum class Kind { dataBackup, masterPasswordBackup };
    ContactCodeScreen(Kind kind, QString contactName, DateTime expiry, QString code, QWidget* parent = nullptr);

    QString screenName() const override;
    QWidget* firstFocus() override;
    const QString& link() const { return m_link; }
    QLabel* qrCode() const { return m_qr; }
    QPushButton* finishButton() const { return m_finish; }

private:
    Kind m_kind;
    QString m_link;
    QLabel* m_qr;
    QPushButton* m_finish;
};

class ContactBackupToRestoreScreen : public ContactCodeScreen {
    Q_OBJECT
public:
    ContactBackupToRestoreScreen(QString contactName, DateTime expiry, QString code, QWidget* parent = nullptr)
        : ContactCodeScreen(Kind::dataBackup, std::move(contactName), expiry, std::move(code), parent)
    {
    }
};

class ContactMasterPasswordToRestoreScreen : public ContactCodeScreen {
    Q_OBJECT
public:
    ContactMasterPasswordToRestoreScreen(QString contactName, DateTime expiry, QString code, QWidget* parent = nullptr)
        : ContactCodeScreen(Kind::masterPasswordBackup, std::move(contactName), expiry, std::move(code), parent)
    {
    }
};

} // namespace vornalis
