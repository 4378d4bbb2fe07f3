#pragma once
// Connector accounts: accounts on a partner web site that the vault creates and keeps for the
// user (the partner's user id, a generated password, the personal fields shared with the
// partner), logged into by asking the partner for a one-time connection token. A password given to
// a partner is always stored in the vault as well: the user is asked for the account's name before
// the partner receives it, and an account the vault could not store is withdrawn from the partner.
#include "business_logic/external_models/connector_records.h"
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace vornalis {

class ConnectorStories {
public:
    // Filled once by the application shell.
    static inline std::function<QCoro::Task<std::pair<std::optional<std::int64_t>, bool>>()> onRequestChooseVault;
    static inline std::function<void()> onNotAPartnerError;
    static inline std::function<void(QString error)> onImportDataError;
    static inline std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> host)>
        onRequestAccountNameForAutoImport;
    // The account made, with the outcome of its save (see SaveOutcome).
    static inline std::function<void(QString accountName, SaveOutcome outcome)> onAccountCreationSuccess;
    static inline std::function<void(QString error)> onAccountCreationError;
    static inline std::function<void(QString url, QString buttonId, QList<ButtonFieldDeclaration> fields)>
        onGoToCreateConnectorAccount;
    static inline std::function<void(QString error)> onConnectError;
    // The VornalisException, or nothing for another failure.
    static inline std::function<void(std::exception_ptr)> onLinkStoryError;
    // The three error callbacks above receive a failure as userFailureText words it.

    // Host "protocol" with "url" and "buttonId" parameters.
    static bool isConnectorProcotolLink(const QUrl& uri);
    // Never throws.
    static QCoro::Task<void> handleConnectorLink(QUrl uri);
    // `fieldValues` holds one value per declaration, in order (an e-mail as its address text, the
    // newsletter consent as "true" or "false", sent as a boolean). `onError` receives the failure,
    // so that the user learns why the account was not made.
    static QCoro::Task<void> onCreateConnectorAccount(QString accountName, QString buttonId, QStringList fieldValues,
                                                      QList<ButtonFieldDeclaration> fields, QString url,
                                                      std::function<void(std::exception_ptr)> onError,
                                                      OnSaved onSuccess);
    // `currentFields` are the stored e-mail fields, `newEmails` the addresses typed, by position.
    static QCoro::Task<void> onEditConnectorAccount(ConnectorAccountState account, QString name, QString note,
                                                    QList<SharedFieldStructure> currentFields, QStringList newEmails,
                                                    std::function<void()> onError, std::function<void()> onNoChange,
                                                    OnSaved onSuccess,
                                                    std::function<void(std::exception_ptr)> onUserError);
    static QCoro::Task<void> connect(QString userId, QString password, QString url, std::function<void()> onError);

    // The partner's redirection address with the query "userId" and "connectionToken"; an address
    // that is not https is refused, since it would carry a
    // login token in the clear.
    static QUrl redirectionUrl(const QString& redirectionUri, const QString& userId, const QString& connectionToken);
};

} // namespace vornalis
