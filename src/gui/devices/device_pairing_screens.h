#pragma once
// Pairing a new device with a personal vault. On the device where the vault is open, "Connect a new
// device" generates a one-time code and shows it as text and as a QR code; on the new device, the
// pairing step of vault creation takes a name for the local copy and that code.
#include "business_logic/business_state/app_state/pairing_code_state.h"
#include "gui/shell/create_vault_scaffold.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace vornalis {

class ClipboardButton;
class PhysicalDataTransferCodeInput;

class ConnectNewDeviceScreen : public Screen {
    Q_OBJECT
public:
    explicit ConnectNewDeviceScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("connect_new_device"); }
    QWidget* firstFocus() override;
    // Never leaves at once: a code waiting for the new device is cancelled first (after the user
    // confirms), a used one makes this device synchronise to learn of the new device.
    bool onBackRequested() override;

    PairingCodeStateNotifier& pairingState() const { return *m_state; }
    QPushButton* generateButton() const { return m_generate; }
    QLabel* codeLabel() const { return m_code; }
    QLabel* qrCode() const { return m_qr; }
    ClipboardButton* copyButton() const { return m_copy; }

private:
    void showState();
    QCoro::Task<void> quit();

    std::unique_ptr<PairingCodeStateNotifier> m_state = PairingCodeStateNotifier::ready();
    bool m_quitting = false;
    QStackedLayout* m_pages;
    QWidget* m_readyPage;
    QWidget* m_loadingPage;
    QWidget* m_successPage;
    QPushButton* m_generate;
    QLabel* m_qr;
    QLabel* m_code;
    ClipboardButton* m_copy;
};

class VaultPairingScreen : public CreateVaultScaffold {
    Q_OBJECT
public:
    // `code`: the code a pairing link carried, or the empty text.
    explicit VaultPairingScreen(const QString& code = QString(), QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("vault_pairing"); }
    QWidget* firstFocus() override;

    QLineEdit* nameField() const { return m_name; }
    PhysicalDataTransferCodeInput* codeInput() const { return m_code; }

protected:
    void onContinue() override;

private:
    QCoro::Task<void> check(QString code, QString name);

    QLineEdit* m_name;
    QLabel* m_nameError;
    PhysicalDataTransferCodeInput* m_code;
    bool m_checking = false;
};

} // namespace vornalis
