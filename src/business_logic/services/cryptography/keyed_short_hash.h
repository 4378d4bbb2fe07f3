#pragma once
// A hash for tables keyed by texts that others may choose (the identifiers in a shared vault's log):
// SipHash under a key drawn once per process, so that nobody can pick texts that all land together.
// Several times quicker on short texts than the seeded hash Qt's own tables use.
#include <QStringView>

#include <cstdint>

namespace vornalis {

std::uint64_t keyedShortHash(QStringView text);

} // namespace vornalis
