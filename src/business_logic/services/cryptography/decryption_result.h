#pragma once
// The outcome of a decryption that may fail without raising: authentic and decoded, or not.
#include <QString>
#include <cstddef>
#include <optional>

namespace vornalis {

struct DecryptionResult {
    bool authenticationSuccess = false;
    std::optional<QString> value; // present only when authenticationSuccess is true

    static DecryptionResult success(QString value) { return {true, std::move(value)}; }
    static DecryptionResult error() { return {false, std::nullopt}; }

    bool operator==(const DecryptionResult&) const = default;
    // The decrypted value is never part of the text form: that text goes to logs and reports.
    QString toString() const;
};

std::size_t qHash(const DecryptionResult& result, std::size_t seed = 0) noexcept;

} // namespace vornalis
