#pragma once
// The password statistics of a vault that go to the organisation server with every upload of an
// organisation vault or organisation shared vault. No password leaves the device this way.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/services/helpers/json.h"
#include "business_to_ui_model/strength_presentation.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace vornalis {

struct VaultStats {
    int nbAccounts = 0;
    int nbCodes = 0;
    int nbAccountsStrong = 0;
    int nbAccountsMedium = 0;
    int nbAccountsWeak = 0;
    int nbAccountsWithDuplicatedPassword = 0;
    int nbAccountsWithNoPassword = 0;
    int nbAccountsRed = 0;
    int nbAccountsOrange = 0;
    int nbAccountsGreen = 0;

    // The ten counts under their names, in declaration order.
    Json toMap() const;
    bool operator==(const VaultStats&) const = default;
};

// An account's strength, without (nothing) or with the number of other accounts sharing its password.
using AccountStrengthRating =
    std::function<Strength(const InternetAccountDTO& account, std::optional<int> duplicateCount)>;

// `passwordCounts`: for every password, how many accounts use it (a password missing from the map
// counts once). Strengths come from `rate` (the strength estimator when not given).
VaultStats computeVaultStats(const QList<InternetAccountDTO>& accounts, int codeCount,
                             const QMap<QString, int>& passwordCounts, AccountStrengthRating rate = {});

} // namespace vornalis
