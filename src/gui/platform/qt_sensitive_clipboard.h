#pragma once
// The clipboard that forgets copied secrets, on QClipboard. A copied secret is marked for clipboard
// managers as a password (MIME type "x-kde-passwordManagerHint" = "secret", so they keep no
// history of it) and, after its time to live, cleared — but only if the clipboard still holds that
// text: something the user copied since is left alone.
#include "vornalis_core/platform_interface/sensitive_clipboard.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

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

    bool hasPendingExpiry() const { return m_expiry.isActive(); }

private:
    void expire();

    QPointer<QClipboard> m_clipboard;
    QTimer m_expiry;
    QString m_copied;
};

} // namespace vornalis
