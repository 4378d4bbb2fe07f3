#pragma once
// Lookups of one element by identifier in a view-model list. They never throw: a missing or
// repeated identifier is reported (the text followed by the identifier, under the caller's name)
// and the first match, or nothing, is still answered.
#include "business_to_ui_model/view_model_lists.h"

#include <QString>

namespace vornalis {

struct LookupTexts {
    QString none; // "No internet account with id "
    QString several; // "Several accounts with same ID "
    QString context; // "useInternetAccount"
};

void reportLookupFailure(const QString& text, const QString& id, const QString& context);

template <typename T>
ViewModelPtr<T> firstWithId(const QList<ViewModelPtr<T>>& list, const QString& id, const LookupTexts& texts)
{
    ViewModelPtr<T> first;
    int matches = 0;
    for (const ViewModelPtr<T>& element : list) {
        if (element->id == id) {
            if (!first) {
                first = element;
            }
            ++matches;
        }
    }
    if (matches == 0) {
        reportLookupFailure(texts.none, id, texts.context);
    } else if (matches > 1) {
        reportLookupFailure(texts.several, id, texts.context);
    }
    return first;
}

// How many accounts have a password rated `strength`.
int accountCountWithStrength(const InternetAccountStateList& accounts, Strength strength);

} // namespace vornalis
