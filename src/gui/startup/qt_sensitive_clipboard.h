#pragma once
// The clipboard that forgets copied secrets, on QClipboard. A copied secret is marked for clipboard
// managers as a password (MIME type "x-kde-passwordManagerHint" = "secret", so they keep no
// history of it) and, after its time to live, cleared — but only if the clipboard still holds that
// text: something the user copied since is left alone. The time to live is kept as a wall-clock
// deadline as well, so a secret copied just before the machine slept goes as it wakes.
#include "business_logic/services/helpers/deadline_timer.h"
#include "vornalis_core/platform_interface/sensitive_clipboard.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QClipboard;

namespace vornalis {

class QtSensitiveClipboard final : public QObject, public SensitiveClipboard {
    Q_OBJECT
public:
    static constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

    // `clipboard`: the application's clipboard by default.
    explicit QtSensitiveClipboard(QClipboard* clipboard = nullptr, QObject* parent = nullptr);

    // Installs one for the running application (start-up, once the QApplication exists).
    static void installForApplication();

    void copySensitiveText(const QString& text, int secondsToLive) override;
    void copyPlainText(const QString& text) override;

    bool hasPendingExpiry() const { return m_expiry.isActive(); }

private:
    void expire();

    QPointer<QClipboard> m_clipboard;
    DeadlineTimer m_expiry{[this] { expire(); }};
    QString m_copied;
};

} // namespace vornalis
