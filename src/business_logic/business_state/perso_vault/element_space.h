#pragma once
// The space an element identifier lies in, as the element operations write events: the personal
// log (the empty text) or a personal shared vault (its element id), whose events carry the inner
// identifier.
#include "business_logic/external_models/element_idx.h"

namespace vornalis::element_space {

inline QString of(const QString& id)
{
    return ElementIDX::isShared(id) ? ElementIDX::parentSharedVaultID(id) : QString();
}
inline QString innerId(const QString& id) { return ElementIDX::elementIDInSharedVault(id); }

} // namespace vornalis::element_space
