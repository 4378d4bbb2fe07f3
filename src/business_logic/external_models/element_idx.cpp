/*
 * Builds element identifiers and takes them apart again. The "/" separates the shared vault from
 * the element inside it, and "_" joins the numbers of a local identifier.
 */
#include "business_logic/external_models/element_idx.h"

#include <algorithm>

namespace vornalis {
namespace ElementIDX {

bool isShared(const QString& id) { return id.contains(QLatin1Char('/')); }

bool isSafeSharedVaultElementId(const QString& elId)
{
    // The empty case needs its own test, because all_of returns true for an empty range.
    if (elId.isEmpty() || elId.size() > 64) {
        return false;
    }
    return std::all_of(elId.begin(), elId.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_'
            || u == u'-';
    });
}

QString parentSharedVaultID(const QString& id)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    QString head = slash < 0 ? id : id.left(slash);
    // Only the part before the slash is searched, so an "sv" in the element's own identifier is
    // not touched.
    const qsizetype sv = head.indexOf(QLatin1String("sv"));
    if (sv >= 0) {
        head.remove(sv, 2);
    }
    return head;
}

QString elementIDInSharedVault(const QString& id)
{
    // This cuts at the last slash but parentSharedVaultID at the first: "a/b/c" gives "c" here and
    // "a" there.
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? id : id.mid(slash + 1);
}

QString personal(std::int64_t deviceIndex, std::int64_t n)
{
    return QString::number(deviceIndex) + QLatin1Char('_') + QString::number(n);
}

QString inPersoSharedVault(std::int64_t recipientIndex, std::int64_t deviceIndex, std::int64_t n)
{
    return QString::number(recipientIndex) + QLatin1Char('_') + personal(deviceIndex, n);
}

QString organisation(std::int64_t counter) { return QString::number(counter); }

QString persoSharedElementInParent(const QString& sharedVaultElId, const QString& id)
{
    return sharedVaultElId + QLatin1Char('/') + id;
}

} // namespace ElementIDX

// stateID(7, "4") gives "sv7/4", which parentSharedVaultID and elementIDInSharedVault split back
// into "7" and "4".
QString stateID(std::int64_t sharedVaultId, const QString& id)
{
    return QStringLiteral("sv") + QString::number(sharedVaultId) + QLatin1Char('/') + id;
}

} // namespace vornalis
