/*
 * Counts a vault's accounts into VaultStats and writes the counters as JSON. Every account with a
 * password is rated twice: alone, for strong, medium and weak, and with the number of other
 * accounts sharing its password, for green, orange and red.
 */
#include "business_logic/business_state/pro_vault/vault_stats.h"

#include "business_to_ui_model/account_strength.h"

#include <nlohmann/json.hpp>

namespace vornalis {

Json VaultStats::toMap() const
{
    Json out = Json::object();
    json::appendMember(out, "nbAccounts", nbAccounts);
    json::appendMember(out, "nbCodes", nbCodes);
    json::appendMember(out, "nbAccountsStrong", nbAccountsStrong);
    json::appendMember(out, "nbAccountsMedium", nbAccountsMedium);
    json::appendMember(out, "nbAccountsWeak", nbAccountsWeak);
    json::appendMember(out, "nbAccountsWithDuplicatedPassword", nbAccountsWithDuplicatedPassword);
    json::appendMember(out, "nbAccountsWithNoPassword", nbAccountsWithNoPassword);
    json::appendMember(out, "nbAccountsRed", nbAccountsRed);
    json::appendMember(out, "nbAccountsOrange", nbAccountsOrange);
    json::appendMember(out, "nbAccountsGreen", nbAccountsGreen);
    return out;
}

VaultStats computeVaultStats(const QList<InternetAccountDTO>& accounts, int codeCount,
                             const QMap<QString, int>& passwordCounts, AccountStrengthRating rate)
{
    // Calling an empty std::function throws std::bad_function_call, so the default is put in place
    // before the loop.
    if (!rate) {
        rate = [](const InternetAccountDTO& account, std::optional<int> duplicateCount) {
            return getAccountDTOPasswordStrength(account, duplicateCount);
        };
    }
    VaultStats stats;
    stats.nbAccounts = int(accounts.size());
    stats.nbCodes = codeCount;
    for (const InternetAccountDTO& account : accounts) {
        // Skipped before the lookup, so accounts without a password are not taken as sharing one,
        // and they get no colour.
        if (account.password.isEmpty()) {
            ++stats.nbAccountsWithNoPassword;
            continue;
        }
        // Three accounts with one password give uses = 3: each of them raises the duplicate
        // counter, and each is rated below with 2 others. A password missing from the map gives 1
        // use and 0 others.
        const int uses = passwordCounts.value(account.password, 1);
        if (uses > 1) {
            ++stats.nbAccountsWithDuplicatedPassword;
        }
        switch (rate(account, std::nullopt)) {
        case Strength::strong:
            ++stats.nbAccountsStrong;
            break;
        case Strength::medium:
            ++stats.nbAccountsMedium;
            break;
        case Strength::weak:
            ++stats.nbAccountsWeak;
            break;
        // A password that cannot be rated is counted as none, so strong, medium, weak and no
        // password add up to nbAccounts.
        case Strength::unknown:
            ++stats.nbAccountsWithNoPassword;
            break;
        }
        switch (rate(account, uses - 1)) {
        case Strength::strong:
            ++stats.nbAccountsGreen;
            break;
        case Strength::medium:
            ++stats.nbAccountsOrange;
            break;
        case Strength::weak:
            ++stats.nbAccountsRed;
            break;
        // No colour is counted here, so the three colours can add up to less than nbAccounts.
        case Strength::unknown:
            break;
        }
    }
    return stats;
}

} // namespace vornalis
