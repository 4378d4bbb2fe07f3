#pragma once
// The preferences kept in the settings store, each with its key, type and default. Getters never
// write; a missing key gives the default.
#include "business_logic/external_models/authorized_socket_client.h"
#include "business_logic/services/helpers/date_time.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>

namespace vornalis {

namespace settings_keys {
inline const QString hasPassword = QStringLiteral("HAS_PASSWORD");
inline const QString usesBiometry = QStringLiteral("USES_BIOMETRY");
inline const QString autoLockDelayInSeconds = QStringLiteral("AUTO_LOCK_DELAY_IN_SECONDS");
inline const QString autolockWithSession = QStringLiteral("AUTOLOCK_WITH_SESSION");
inline const QString shouldUseSecureClipboard = QStringLiteral("SHOULD_USE_SECURE_CLIPBOARD");
inline const QString hasForcedBackupUpdates = QStringLiteral("HAS_FORCED_BACKUP_UPDATES");
inline const QString foldedFolders = QStringLiteral("FOLDED_FOLDERS");
inline const QString appRating = QStringLiteral("APP_RATING");
inline const QString authorizedSocketClients = QStringLiteral("AUTHORIZED_SOCKET_CLIENTS");
// The error-reporting service's address; none by default (reports then stay in the local log).
inline const QString errorReportingEndpoint = QStringLiteral("ERROR_REPORTING_ENDPOINT");
} // namespace settings_keys

class HasPasswordPersistor {
public:
    static QCoro::Task<void> setHasPassword(std::int64_t vaultIndex, bool value);
    static QCoro::Task<bool> hasPassword(std::int64_t vaultIndex); // default false
};

class LockDelayPersistor {
public:
    static constexpr std::int64_t kDefaultDelayInSeconds = 1800;
    static QCoro::Task<void> setAutolockDelayInSeconds(std::int64_t vaultIndex, std::int64_t seconds);
    static QCoro::Task<std::int64_t> getAutolockDelayInSeconds(std::int64_t vaultIndex); // default 1800
};

class LockWithSessionPersistor {
public:
    static QCoro::Task<void> setShouldAutolockWithSession(std::int64_t vaultIndex, bool value);
    static QCoro::Task<bool> getShouldAutolockWithSession(std::int64_t vaultIndex); // default false
};

class SecureClipboardPrefPersistor {
public:
    static QCoro::Task<void> toggleSecureClipboard(std::int64_t vaultIndex, bool value);
    static QCoro::Task<bool> isSecureClipboardActivated(std::int64_t vaultIndex); // default true
};

class ShouldForceBackupUpdates {
public:
    static QCoro::Task<void> setForced(std::int64_t vaultIndex); // always stores true
    static QCoro::Task<bool> getForced(std::int64_t vaultIndex); // default false
};

class FoldingStatePersistor {
public:
    static QCoro::Task<void> setFoldingState(std::int64_t vaultIndex, QSet<QString> foldedFolderIds);
    static QCoro::Task<QSet<QString>> getFoldingState(std::int64_t vaultIndex); // default empty
};

// The store-rating prompt's record.
struct AppRatingPrefs {
    std::int64_t nbOpenings = 0;
    DateTime lastRequestDate;
    DateTime firstCheckDate;

    // {"nbOpenings": n, "lastRequestDate": ms since the epoch, "firstCheckDate": ms since the epoch}
    Json toMap() const;
    // Dates read back as local date-times.
    static AppRatingPrefs fromMap(const Json& map);
    // Whole days since the device identifier's creation, both dates that creation date.
    static QCoro::Task<AppRatingPrefs> getDefault();

    bool operator==(const AppRatingPrefs&) const = default;
    QString toString() const;
};

class AppRatingPersistor {
public:
    static QCoro::Task<void> set(AppRatingPrefs prefs);
    static QCoro::Task<AppRatingPrefs> get();
};

// The browser extensions authorised by the vaults. Each client's secret key is stored sealed
// (LocalDataProtection), never in clear; clear keys written by earlier versions are still read
// and are sealed at the next change. Every change is one read-change-write under one lock hold.
class AuthorizedSocketClientsPersistor {
public:
    static QCoro::Task<QList<AuthorizedSocketClient>> getClients();
    static QCoro::Task<void> addClient(AuthorizedSocketClient client);
    static QCoro::Task<void> removeClient(QString authorizationId);
    static QCoro::Task<void> removeForVaultIndex(std::int64_t vaultIndex);
};

} // namespace vornalis
