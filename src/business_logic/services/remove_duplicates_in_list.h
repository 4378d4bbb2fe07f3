#pragma once
// Repair of a list in which several elements carry one identifier (data written by faulty or
// concurrent clients). The list is walked once, in order: the first element with an identifier is
// kept; a later one that is the same element (by the caller's comparison) is dropped, and a later
// one that differs is kept under a fresh identifier, so that no element is lost and every
// identifier names one element.
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace vornalis {

// `T` has a QString member `id`. `same(kept, later)` tells whether `later` repeats `kept`;
// `newId()` hands out a fresh identifier (the fresh identifiers are not recorded as met).
template <class T, class Same>
QList<T> removeDuplicatesInList(const QList<T>& list, Same same, const std::function<QString()>& newId)
{
    QList<T> out;
    out.reserve(list.size());
    // Identifier -> position of its first occurrence in `out`.
    QHash<QString, qsizetype> firstById;
    firstById.reserve(list.size());
    for (const T& element : list) {
        const auto met = firstById.constFind(element.id);
        if (met == firstById.constEnd()) {
            firstById.insert(element.id, out.size());
            out.append(element);
            continue;
        }
        if (same(out[*met], element)) {
            continue;
        }
        T renamed = element;
        renamed.id = newId();
        out.append(std::move(renamed));
    }
    return out;
}

} // namespace vornalis
