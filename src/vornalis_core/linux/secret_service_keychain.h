#pragma once
// Keychain items of the Linux plug-in, kept by the desktop's Secret Service through QtKeychain.
// When no Secret Service answers, every operation fails: a secret is never written anywhere in the
// clear as a fallback.
#include <QCoroTask>
#include <QString>
#include <optional>

namespace vornalis {

class SecretServiceKeychain {
public:
    struct ReadResult {
        bool success = false;
        std::optional<QString> value; // absent when no item has the key
        std::optional<QString> error;
    };
    struct WriteResult {
        bool success = false;
        std::optional<QString> error;
    };

    // Items are filed under `service` (tests use a service of their own).
    explicit SecretServiceKeychain(QString service = QStringLiteral("Vornalis"));

    QCoro::Task<ReadResult> read(QString key);
    QCoro::Task<WriteResult> write(QString key, QString value);
    // Removing an item that does not exist succeeds.
    QCoro::Task<WriteResult> remove(QString key);

private:
    QString m_service;
};

} // namespace vornalis
