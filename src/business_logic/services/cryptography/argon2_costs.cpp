/*
 * Chooses the Argon2 variant and costs for key derivations. Costs for new texts come from
 * interactiveArgon2Costs, while costs read from elsewhere go through boundArgon2Costs. Both
 * consult one atomic test flag, so setting it lowers the written costs and the P003 floor
 * together. The flag guards no other data, so relaxed ordering is enough.
 */
#include "business_logic/services/cryptography/argon2_costs.h"

#include <algorithm>
#include <atomic>
#include <sodium.h>

namespace vornalis {

namespace {
// Read on the workers that derive keys.
std::atomic<bool> g_lowestCostsForTests{false};
} // namespace

Argon2Algorithm argon2AlgorithmFromText(const QString& text)
{
    return text == QLatin1String("argon2i13") ? Argon2Algorithm::argon2i13 : Argon2Algorithm::argon2id13;
}

Argon2Costs interactiveArgon2Costs()
{
    if (g_lowestCostsForTests.load(std::memory_order_relaxed)) {
        return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
    }
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

Argon2Costs boundArgon2Costs(Argon2Costs requested, Argon2Algorithm algorithm, PasswordEncryptedDataFormat format)
{
    const bool isArgon2i = algorithm == Argon2Algorithm::argon2i13;
    std::uint64_t minOps = isArgon2i ? crypto_pwhash_argon2i_OPSLIMIT_MIN : crypto_pwhash_argon2id_OPSLIMIT_MIN;
    std::uint64_t minMem = isArgon2i ? crypto_pwhash_argon2i_MEMLIMIT_MIN : crypto_pwhash_argon2id_MEMLIMIT_MIN;
    const std::uint64_t maxOps =
        isArgon2i ? crypto_pwhash_argon2i_OPSLIMIT_SENSITIVE : crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE;
    const std::uint64_t maxMem =
        isArgon2i ? crypto_pwhash_argon2i_MEMLIMIT_SENSITIVE : crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE;
    // Raises the floor with max, so an algorithm minimum already above the interactive limit
    // stays: Argon2i keeps its 3 operations although the interactive limit is 2.
    if (format == PasswordEncryptedDataFormat::p003 && !g_lowestCostsForTests.load(std::memory_order_relaxed)) {
        minOps = std::max<std::uint64_t>(minOps, crypto_pwhash_OPSLIMIT_INTERACTIVE);
        minMem = std::max<std::uint64_t>(minMem, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    }
    // Each cost is clamped separately: P003 Argon2id with 1 operation and 8192 bytes becomes 2
    // operations and 64 MiB.
    return {std::clamp(requested.opsLimit, minOps, maxOps), std::clamp(requested.memLimit, minMem, maxMem)};
}

void setLowestArgon2CostsForTests(bool lowest) { g_lowestCostsForTests.store(lowest, std::memory_order_relaxed); }

} // namespace vornalis
