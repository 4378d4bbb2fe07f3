#pragma once
// The strength of an internet account's password, as the account tiles, the vault statistics and
// the browser extensions show it. Ratings are cached by password and account words, so that
// rebuilding a list of thousands of accounts costs almost nothing once each password was rated.
#include "business_logic/services/strength/strength.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

namespace vornalis {

// weak, medium or strong from the base-10 logarithm of the guesses that the estimator needs,
// given the hosts of the URLs, the account's name and the login's part before "@" as words the
// attacker knows; an empty password is weak, and one longer than the estimator's bound is rated on
// its first characters (zxcvbn::evaluatedPart). With `duplicateCount` (the number of other accounts
// of the vault with the same password), 3 or more makes it weak and 1 or 2 at most medium.
// Never fails: a failure of the estimator is reported and gives unknown.
Strength accountPasswordStrength(const QString& password, const QStringList& urls, const QString& login,
                                 const QString& name, std::optional<int> duplicateCount = std::nullopt);

// The rounded logarithm behind the rating (cached); none for an empty password.
std::optional<int> accountPasswordScore(const QString& password, const QStringList& urls, const QString& login,
                                        const QString& name);

// Forgets every cached rating (the cache keeps no password, only keyed digests). Locking a vault
// calls it, so that nothing derived from its passwords outlives the lock.
void clearPasswordStrengthCache();
// How many ratings the cache holds.
std::size_t passwordStrengthCacheSize();

} // namespace vornalis
