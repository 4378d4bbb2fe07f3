#pragma once
// The lists of view models that screens read. Each entry is a shared pointer to an immutable view
// model; two entries are "the same element" only when they point to the same object.
#include "business_to_ui_model/credential_element_state.h"

#include <QList>

#include <memory>

namespace vornalis {

template <typename T>
using ViewModelPtr = std::shared_ptr<const T>;

using CredentialPtr = ViewModelPtr<CredentialElementState>;
using FolderStateList = QList<ViewModelPtr<FolderState>>;
using InternetAccountStateList = QList<ViewModelPtr<InternetAccountState>>;
using SecureCodeStateList = QList<ViewModelPtr<SecureCodeState>>;
using ConnectorAccountStateList = QList<ViewModelPtr<ConnectorAccountState>>;
using CredentialList = QList<CredentialPtr>;

// Pointers to the elements of a list that `owner` keeps alive and never changes (a published vault
// state): nothing is copied, and the same owner always gives the same objects.
template <typename T, typename Owner>
QList<ViewModelPtr<T>> viewModelsOf(const std::shared_ptr<const Owner>& owner, const QList<T>& list)
{
    QList<ViewModelPtr<T>> out;
    out.reserve(list.size());
    for (const T& element : list) {
        out.append(ViewModelPtr<T>(owner, &element));
    }
    return out;
}

} // namespace vornalis
