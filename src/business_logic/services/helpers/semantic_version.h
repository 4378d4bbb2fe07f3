#pragma once
// Versions in the Semantic Versioning 2.0.0 form ("1.2.3", "1.2.3-beta.1", "1.2.3+build") and their
// precedence: numbers compared as numbers, a pre-release below its release, build data ignored.
#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <optional>

namespace vornalis {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    QStringList preRelease; // dot-separated identifiers; empty for a release

    // Nothing for a text that is not a semantic version (leading zeros, missing parts, spaces...).
    static std::optional<SemanticVersion> parse(const QString& text);

    // Precedence (build data plays no part, so it is not kept).
    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

} // namespace vornalis
