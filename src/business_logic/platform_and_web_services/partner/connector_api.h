#pragma once
// Client of a partner's connector API: the partner creates, logs into and deletes the account that
// this application holds for the user. Every route lives under the partner's connector address.
// The partner credentials (user id and generated password) travel only in request bodies.
//
// Status rules: a refusal is always a failure, never a success — "connect" answered 400 or more
// raises ConnectorAccountConnectionRefusedException; "update-data" answered outside 2xx fails;
// "delete-account-and-data" answered 401 fails instead of counting as done.
#include "business_logic/external_models/connector_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace vornalis {

class ConnectorApi {
public:
    static QCoro::Task<ConnectorConnectResult> connect(QString connectorUrl, QString userId, QString password,
                                                       std::optional<QString> buttonId);
    static QCoro::Task<ImportedAccountData> exportAccountWithToken(QString connectorUrl, QString connectionToken,
                                                                   QString newPassword);
    static QCoro::Task<ButtonConfig> getConnectorButtonConfig(QString connectorUrl, QString buttonId);
    // The partner's user id of the new account.
    static QCoro::Task<QString> createAccount(QString connectorUrl, QString password,
                                              QList<SharedFieldStructure> sharedFields);
    static QCoro::Task<void> updateData(QString connectorUrl, QString userId, QString password,
                                        QList<SharedFieldStructure> sharedFields);
    static QCoro::Task<DeletionStatus> deleteAccountAndData(QString connectorUrl, QString userId, QString password);

    // The connector address trimmed, one final "/" dropped, then "/" and the route.
    static QUrl routeUrl(const QString& connectorUrl, const QString& route);
};

} // namespace vornalis
