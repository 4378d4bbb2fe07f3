#pragma once
// Enrolling this device with an organisation's server: the server address (typed, from an
// administrator's pre-configuration, or from a set-up link) is checked to answer as an organisation
// server known to the maker's server; the user's e-mail address is then sent with a new device key,
// and the device waits, when the server asks for it, for the code sent by e-mail.
//
// Organisation server addresses must use https (http only to a loopback address): any other is
// refused with InsecureServerAddressException before anything is sent to it.
#include "business_logic/external_models/vault_list.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>

namespace vornalis {

class ProSetupStory {
public:
    ProSetupStory() = delete;

    // "vornalis://pro-setup?url=..." or "https://<web-app host>/pro-setup?url=...".
    static bool isProSetupLink(const QUrl& uri);
    // Hands the link's "url" parameter to onLinkParseSuccess (set once by the user interface).
    static QCoro::Task<void> handleProSetupLink(QUrl uri);
    static std::function<void(QString url)> onLinkParseSuccess;

    // The server address a set-up link carries (percent-decoded once more), or the text trimmed.
    static QString extractServerUrlFromSetupUrl(const QString& text);
    // The web set-up link of an enrolled vault.
    static QString buildProSetupUrl(std::int64_t vaultIndex);
    // The address with the default organisation path "/1" when it has no path (or "/"); two
    // addresses name one server when these are equal. Throws std::invalid_argument ("Not a valid
    // server url") for a text that is not a URL.
    static QUrl serverUriWithDefaultBankId(const QString& text);

    struct SubmitEmailCallbacks {
        std::function<void()> onUnexpectedError;
        std::function<void(std::int64_t vaultIndex)> onEmailConfirmationNeeded;
        std::function<void(std::exception_ptr failure)> onKnownError;
        std::function<void()> onDeviceReady;
    };
    static QCoro::Task<void> proSetupSubmitEmail(ProVaultConfig config, QString email, QString serverAddress,
                                                 SubmitEmailCallbacks callbacks);

    struct ValidateEmailCallbacks {
        std::function<void()> onUnexpectedError;
        std::function<void(std::exception_ptr failure)> onDeviceRevoked;
        std::function<void()> onSuccess;
        std::function<void(std::exception_ptr failure)> onKnownError;
    };
    static QCoro::Task<void> onValidateEmail(QString code, std::int64_t vaultIndex, ValidateEmailCallbacks callbacks);

    struct ResendEmailCallbacks {
        std::function<void()> onUnexpectedError;
        std::function<void()> onSuccess;
        std::function<void(std::exception_ptr failure)> onKnownError;
    };
    static QCoro::Task<void> onResendEmail(std::int64_t vaultIndex, ResendEmailCallbacks callbacks);
};

struct CreateProVaultCallbacks {
    std::function<void(std::exception_ptr failure)> onServerNotFound;
    std::function<void()> onError;
    std::function<void()> onHostLookupFailed;
    std::function<void()> onNotRegistered;
    std::function<void()> onNoPreconfiguration;
    // An address that is neither https nor loopback (the error callback when not set).
    std::function<void(std::exception_ptr failure)> onInsecureAddress;
    std::function<void(ProVaultConfig bankConfig, QString url)> onSuccess;
};

// Moves followed from a server's configuration to another address before giving up.
inline constexpr int kMaxFollowedServerMoves = 3;

QCoro::Task<void> storyCreateProVaultWithUrl(std::function<QString(QString bankName)> loaderMessage,
                                             QString typedAddress, CreateProVaultCallbacks callbacks);
QCoro::Task<void> storyCreateProVaultWithPreconfig(std::function<QString(QString bankName)> loaderMessage,
                                                   CreateProVaultCallbacks callbacks);

} // namespace vornalis
