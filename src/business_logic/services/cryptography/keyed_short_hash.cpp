/*
 * Hashes UTF-16 text with libsodium's short hash under a key that processKey draws on first use
 * and keeps until exit. Results therefore differ between runs and must not be stored.
 */
#include "business_logic/services/cryptography/keyed_short_hash.h"

#include <QRandomGenerator>
#include <sodium.h>

#include <array>

namespace vornalis {

namespace {

const std::array<unsigned char, crypto_shorthash_KEYBYTES>& processKey()
{
    static const auto key = [] {
        std::array<unsigned char, crypto_shorthash_KEYBYTES> drawn{};
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(drawn.data()),
                                             reinterpret_cast<quint32*>(drawn.data() + drawn.size()));
        return drawn;
    }();
    return key;
}

} // namespace

std::uint64_t keyedShortHash(QStringView text)
{
    unsigned char out[crypto_shorthash_BYTES];
    // The length is in bytes: three UTF-16 units are six bytes.
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(text.utf16()),
                     std::size_t(text.size()) * sizeof(char16_t), processKey().data());
    std::uint64_t hash = 0;
    // Going from the last byte down leaves out[0] in the lowest eight bits.
    for (int i = crypto_shorthash_BYTES - 1; i >= 0; --i) {
        hash = (hash << 8) | out[i];
    }
    return hash;
}

} // namespace vornalis
