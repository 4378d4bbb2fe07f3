/*
 * Rates a password by estimating its guesses with the account's own words as known words, then
 * turns the rounded logarithm into a rating. Scores go through one process-wide cache under a
 * mutex: a digest is computed first, then looked up, and only a miss runs the estimator. The
 * duplicate count is applied after the cache, so it never affects a stored score. An exception on
 * the way is reported and becomes the unknown rating.
 */
#include "business_logic/services/strength/account_password_strength.h"

#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/services/strength/zxcvbn/zxcvbn.h"

#include <sodium.h>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace vornalis {

namespace {

// Both bounds apply to the rounded logarithm: 8 to 12 is medium and 13 or more strong, so an
// estimate of 12.6 rounds to 13 and is strong.
constexpr int kStrongScore = 13;
constexpr int kMediumScore = 8;
constexpr std::size_t kCacheLimit = 100000;

using Digest = std::array<unsigned char, 16>;

struct DigestHash {
    std::size_t operator()(const Digest& digest) const noexcept
    {
        // A digest's bytes are already evenly spread, so its first ones serve as the hash; the map
        // still compares all 16 bytes for equality.
        std::size_t value;
        std::memcpy(&value, digest.data(), sizeof value);
        return value;
    }
};

// Keyed by a digest of the password and the account words under a key drawn for this process,
// so that the cache holds no password and reveals none.
class ScoreCache {
public:
    ScoreCache()
    {
        // libsodium must be started before the key is drawn. The throw leaves the static in
        // cache() unconstructed, so the next call tries again.
        if (sodium_init() < 0) {
            throw std::runtime_error("libsodium could not start");
        }
        crypto_generichash_keygen(m_key.data());
    }

    Digest digest(const QString& password, const QStringList& words) const
    {
        crypto_generichash_state state;
        crypto_generichash_init(&state, m_key.data(), m_key.size(), Digest().size());
        const auto add = [&state](const QString& text) {
            // The length goes in before the text, so that the boundaries count: "ab" then "c"
            // gives another input than "a" then "bc".
            const qint64 length = text.size();
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.utf16()),
                                      static_cast<unsigned long long>(text.size()) * sizeof(char16_t));
        };
        add(password);
        for (const QString& word : words) {
            add(word);
        }
        Digest result;
        crypto_generichash_final(&state, result.data(), result.size());
        return result;
    }

    std::optional<int> find(const Digest& key)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_scores.find(key);
        return it == m_scores.end() ? std::nullopt : std::optional<int>(it->second);
    }

    void insert(const Digest& key, int score)
    {
        const std::lock_guard lock(m_mutex);
        // A full cache is emptied at once instead of tracking which entries are old; the cost is
        // estimating those passwords again.
        if (m_scores.size() >= kCacheLimit) {
            m_scores.clear();
        }
        // Two threads may both miss and estimate the same key, as the lock is not held between
        // find and insert; emplace then keeps the first score.
        m_scores.emplace(key, score);
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_scores.clear();
    }

    std::size_t size()
    {
        const std::lock_guard lock(m_mutex);
        return m_scores.size();
    }

private:
    std::array<unsigned char, crypto_generichash_KEYBYTES> m_key{};
    std::mutex m_mutex;
    std::unordered_map<Digest, int, DigestHash> m_scores;
};

ScoreCache& cache()
{
    static ScoreCache instance;
    return instance;
}

// The order of the words is part of the digest, so the same URLs in another order are estimated
// and cached separately.
QStringList accountWords(const QStringList& urls, const QString& login, const QString& name)
{
    QStringList words;
    for (const QString& url : urls) {
        words.append(parseUnsafeUri(url).host());
    }
    words.append(name);
    if (!login.isEmpty()) {
        // "anna@mail" gives "anna"; a login without "@" is taken whole.
        words.append(login.section(QLatin1Char('@'), 0, 0));
    }
    return words;
}

} // namespace

std::optional<int> accountPasswordScore(const QString& password, const QStringList& urls, const QString& login,
                                        const QString& name)
{
    if (password.isEmpty()) {
        return std::nullopt;
    }
    const QStringList words = accountWords(urls, login, name);
    const Digest key = cache().digest(password, words);
    if (const std::optional<int> cached = cache().find(key)) {
        return cached;
    }
    const double log10 = zxcvbn::estimate(zxcvbn::evaluatedPart(password), words).guessesLog10;
    // Converting an infinite or NaN value to int is undefined, so it is refused here, before
    // anything is cached.
    if (!std::isfinite(log10)) {
        throw std::range_error("password strength estimate is not a finite number");
    }
    const int score = static_cast<int>(std::round(log10));
    cache().insert(key, score);
    return score;
}

Strength accountPasswordStrength(const QString& password, const QStringList& urls, const QString& login,
                                 const QString& name, std::optional<int> duplicateCount)
{
    Strength strength;
    try {
        const std::optional<int> score = accountPasswordScore(password, urls, login, name);
        // No score means an empty password, which counts as weak.
        if (!score || *score < kMediumScore) {
            strength = Strength::weak;
        } else if (*score < kStrongScore) {
            strength = Strength::medium;
        } else {
            strength = Strength::strong;
        }
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), QStringLiteral("_getAccountPasswordStrength"));
        return Strength::unknown;
    }
    // Duplicates can only lower the rating: with a count of 1 strong becomes medium while weak
    // stays weak, and a count of 0 changes nothing.
    if (duplicateCount) {
        if (*duplicateCount >= 3) {
            strength = Strength::weak;
        } else if (*duplicateCount >= 1 && strength != Strength::weak) {
            strength = Strength::medium;
        }
    }
    return strength;
}

void clearPasswordStrengthCache() { cache().clear(); }

std::size_t passwordStrengthCacheSize() { return cache().size(); }

} // namespace vornalis
