#pragma once
// Pairing browser extensions from the window: the screen that shows the code to type in the
// extension, the list of authorised browsers with their revocation, and the dialog of the
// alternative set-up that shows the public key to copy into the extension.
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"
#include "business_logic/services/helpers/time_source.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/navigator.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vornalis {

class BrowserSetupScreen : public Screen {
    Q_OBJECT
public:
    BrowserSetupScreen(QString code, std::shared_ptr<SetupCompletion> completion, QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("browser_setup"); }
    // Asks first: leaving cancels the pairing.
    bool onBackRequested() override;
    QLabel* codeLabel() const { return m_code; }

private:
    QCoro::Task<void> confirmLeave();
    void onVerified();

    QLabel* m_code;
};

class BrowserExtensionListScreen : public Screen {
    Q_OBJECT
public:
    explicit BrowserExtensionListScreen(QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("authorized_browsers"); }
    QWidget* firstFocus() override;

    QCoro::Task<void> revoke(QString authorizationId);
    QCoro::Task<void> startAlternativeSetup();

private:
    void rebuild();
    // Rewrites how long ago each browser was added, keeping the rows (and the keyboard focus).
    void refreshAddedTimes();
    void armTimeRefresh();

    struct AddedLine {
        QLabel* label;
        std::int64_t creationMs;
        QString vaultName;
    };

    std::shared_ptr<VornalisSocketServer> m_server; // none in runs without a server
    std::vector<AddedLine> m_addedLines;
    QPushButton* m_download;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QWidget* m_portBar;
    QLabel* m_portText;
    std::unique_ptr<ScheduledCall> m_timeRefresh; // every minute
};

class AlternativeSetupMethodDialog : public InWindowDialog {
    Q_OBJECT
public:
    AlternativeSetupMethodDialog();

    QString dialogName() const override { return QStringLiteral("alternative_browser_setup"); }
    QWidget* firstFocus() override;
    QPushButton* keyButton() const { return m_key; }

private:
    void refresh();

    QPushButton* m_key;
    QPushButton* m_cancel;
};

} // namespace vornalis
