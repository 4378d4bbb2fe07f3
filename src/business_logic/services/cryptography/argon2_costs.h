#pragma once
// Argon2 costs that come from outside (encrypted texts, organisation servers) are bounded before
// use: a tiny cost would make a derived key or a challenge response cheap to brute-force, and a
// huge one would exhaust memory or time.
#include "business_logic/services/cryptography/password_encrypted_data_format.h"

#include <QString>
#include <cstdint>

namespace vornalis {

enum class Argon2Algorithm { argon2i13, argon2id13 };

// "argon2i13" selects Argon2i; every other text selects Argon2id.
Argon2Algorithm argon2AlgorithmFromText(const QString& text);

struct Argon2Costs {
    std::uint64_t opsLimit = 0;
    std::uint64_t memLimit = 0; // bytes
    bool operator==(const Argon2Costs&) const = default;
};

// The costs this system writes into new P003 texts (libsodium's interactive Argon2id limits).
Argon2Costs interactiveArgon2Costs();

// Clamps `requested` into [floor, the algorithm's "sensitive" limits]. The floor is libsodium's
// minimum for the algorithm; for P003 data it is also at least the interactive limits that this
// system writes, so a text or a server cannot lower the cost of a derivation below that.
Argon2Costs boundArgon2Costs(Argon2Costs requested, Argon2Algorithm algorithm, PasswordEncryptedDataFormat format);

// Tests only: while set, new texts are written with libsodium's lowest Argon2id costs and the
// floor above is libsodium's alone, so that a test opening vaults by the hundred stays cheap. The
// application never sets it: unset, every cost from outside is bounded as above.
void setLowestArgon2CostsForTests(bool lowest);

} // namespace vornalis
