#pragma once
// Time-based one-time passwords of internet accounts: reading an "otpauth" link, the code of the
// moment and the seconds it stays valid, and the link story that adds a link's key to an account
// of a vault (or starts the creation of a new one).
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vornalis {

// What a link gives the account-creation screen.
struct TotpInitialData {
    QString issuer; // "" when the link names none
    std::optional<QString> accountName;
    TotpUrlDescriptor descriptor;

    bool operator==(const TotpInitialData&) const = default;
};

class TotpStories {
public:
    // Scheme "otpauth", host "totp" and a "secret" parameter.
    static bool validateTotpUri(const QUrl& uri);
    // A link that does not pass validateTotpUri throws; "digits" or "period" that are not integers
    // throw ModelFormatError.
    static TotpInitialData extractDataFromUri(const QUrl& uri);
    // The same, answering nothing where extractDataFromUri throws.
    static std::optional<TotpInitialData> readTotpUri(const QUrl& uri);
    // The code of the moment with the whole seconds it stays valid (1 to the key's period), both
    // from one reading of the clock so that the countdown is that of the code's own step. A secret
    // that is not Base32 is used as text.
    struct CurrentTotp {
        QString code;
        std::int64_t remainingSeconds = 0;
    };
    static CurrentTotp generateTotp(const TotpUrlDescriptor& descriptor);
    // The code at a moment given in milliseconds since the epoch.
    static QString generateTotpAt(const TotpUrlDescriptor& descriptor, std::int64_t msecsSinceEpoch);
    // Seconds until the code of a descriptor changes: 1 to its period (30 by default), whatever
    // the period's size.
    static std::int64_t remainingTotpSecondsAt(std::optional<std::int64_t> period, std::int64_t msecsSinceEpoch);
};

// The link story. The application shell fills the callback fields once, before the first link.
class TotpLinkStory {
public:
    // The vault chosen (index, or nothing when the user left; whether it is an organisation vault);
    // the chosen vault is unlocked.
    static inline std::function<QCoro::Task<std::pair<std::optional<std::int64_t>, bool>>()> requestChooseVault;
    static inline std::function<void(TotpInitialData)> onStartInternetAccountCreation;
    static inline std::function<QCoro::Task<bool>(QString accountName, QString login)> requestConfirmationToEditAccount;
    static inline std::function<QCoro::Task<bool>()> requestConfirmationToCreateAccount;
    // The account given the key, with the outcome of its save (see SaveOutcome).
    static inline std::function<void(QString accountName, SaveOutcome outcome)> onAccountEdited;
    static inline std::function<void()> onAccountUpdateError;
    static inline std::function<QCoro::Task<bool>(QString matches)> onRequestConfirmationToEditAnExistingAccount;
    static inline std::function<QCoro::Task<std::optional<QString>>(InternetAccountStateList matches)>
        onRequestToPickAnAccount;

    // Never throws: failures are reported.
    static QCoro::Task<void> handleTotpLink(QUrl uri);
    // The accounts a link designates: the issuer found in one of the URLs or in the name (case
    // ignored) and the login equal to the link's account name. A link without issuer or account
    // name designates none.
    static InternetAccountStateList matchingAccounts(const InternetAccountStateList& accounts,
                                                     const TotpInitialData& data);
};

} // namespace vornalis
