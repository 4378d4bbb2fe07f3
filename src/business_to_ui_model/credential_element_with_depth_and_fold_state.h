#pragma once
// One display row of a flattened folder tree: a credential, or a FolderForDisplay for a folder.
#include "business_to_ui_model/view_model_lists.h"

#include <QHashFunctions>
#include <QString>

namespace vornalis {

struct CredentialElementWithDepthAndFoldState {
    CredentialPtr element;
    int depth = 0;
    bool isFolded = false; // a folder: its content is hidden; a credential: its tile is closed
    bool isForcedUnfolded = false; // on the path to the only credential of the list: shown open

    // Rows compare by value, but their elements by identity.
    bool operator==(const CredentialElementWithDepthAndFoldState&) const = default;

    QString toString() const
    {
        return QStringLiteral("CredentialElementWithDepthAndFoldState(element: %1, depth: %2, isFolded: %3, "
                              "isForcedUnfolded: %4)")
            .arg(element ? element->toString() : QStringLiteral("null"), QString::number(depth),
                 isFolded ? QStringLiteral("true") : QStringLiteral("false"),
                 isForcedUnfolded ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

inline std::size_t qHash(const CredentialElementWithDepthAndFoldState& row, std::size_t seed = 0) noexcept
{
    const std::size_t hash = ::qHash(row.element.get()) ^ ::qHash(row.depth) ^ (row.isFolded ? 1231 : 1237)
        ^ (row.isForcedUnfolded ? 1231 : 1237);
    return hash ^ seed;
}

using DisplayRows = QList<CredentialElementWithDepthAndFoldState>;

} // namespace vornalis
