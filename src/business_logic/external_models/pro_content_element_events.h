#pragma once
// What the organisation contents share: the reading and writing of their record lists, and how the
// element events change them. The vault's own and its shared vaults' contents hold the same
// folders, accounts, partner accounts and secure codes, and change them by the same rules. Every element identifier an
// event names goes through `remapped`. Applying an event again to a content that already reflects it changes nothing,
// the password history included.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/json.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace vornalis::pro_content {

// A required list of records under `key`, each read by T::fromJson.
template <class T>
QList<T> readList(const Json& object, std::string_view key)
{
    const Json& items = json::readObjectList(object, key);
    QList<T> out;
    out.reserve(qsizetype(items.size()));
    for (const Json& item : items) {
        out.append(T::fromJson(item));
    }
    return out;
}

template <class T>
Json writeList(const QList<T>& list)
{
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(std::size_t(list.size()));
    for (const T& item : list) {
        out.push_back(item.toJson());
    }
    return out;
}

template <class T, class Edit>
void editAll(QList<T>& list, const QString& id, Edit edit)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            edit(list[i]);
        }
    }
}

template <class T>
void removeAll(QList<T>& list, const QString& id)
{
    list.removeIf([&id](const T& element) { return element.id == id; });
}

template <class T>
const T* findById(const QList<T>& list, const QString& id)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), [&id](const T& element) { return element.id == id; });
    return it == list.cend() ? nullptr : &*it;
}

// Appends the element unless one with its identifier is there; answers whether it was appended.
template <class T>
bool createIfAbsent(QList<T>& list, T element)
{
    if (findById(list, element.id)) {
        return false;
    }
    list.append(std::move(element));
    return true;
}

// The element of the list under the identifier, in its JSON form; null when there is none.
template <class T>
JsonObject elementJson(const QList<T>& list, const QString& id)
{
    const T* found = findById(list, id);
    return found ? JsonObject(found->toJson()) : JsonObject::null();
}

// The identifier of an element of the list that holds the values of `element` under `parentID`,
// whatever its own identifier; nothing when there is none.
template <class T>
std::optional<QString> twinOf(const QList<T>& list, T element, const QString& parentID)
{
    element.parentID = parentID;
    for (const T& candidate : list) {
        element.id = candidate.id;
        if (candidate == element) {
            return candidate.id;
        }
    }
    return std::nullopt;
}

// The same in any folder when `parentID` holds none: a copy moved since is still a copy.
template <class T>
std::optional<QString> twinInAnyFolder(const QList<T>& list, T element, const QString& parentID)
{
    if (std::optional<QString> twin = twinOf(list, element, parentID)) {
        return twin;
    }
    for (const T& candidate : list) {
        element.id = candidate.id;
        element.parentID = candidate.parentID;
        if (candidate == element) {
            return candidate.id;
        }
    }
    return std::nullopt;
}

// The folder, internet account, partner account or secure code a creation of `kind` made under
// `id`, in its JSON form; null when the content holds none, or for any other kind.
template <class Content>
JsonObject createdElement(const Content& c, EventKind kind, const QString& id)
{
    switch (kind) {
    case EventKind::createSecureCode:
        return elementJson(c.secureCodeList, id);
    case EventKind::createInternetAccount:
        return elementJson(c.internetAccountList, id);
    case EventKind::createConnectorAccount:
        return elementJson(c.connectorAccountList, id);
    case EventKind::createFolder:
        return elementJson(c.folderList, id);
    default:
        return JsonObject::null();
    }
}

// Applies an event on folders, internet accounts, partner accounts or secure codes; answers false
// (changing nothing) for any other kind.
template <class Content, class Remap>
bool applyElementEvent(Content& c, const VornalisEvent& event, const Remap& remapped)
{
    bool handled = true;
    event.when(
        // Secure codes.
        [&](const SecureCodeCreationEvent& e) {
            createIfAbsent(c.secureCodeList,
                           SecureCodeDTO{remapped(e.elId), remapped(e.parentID), e.name, e.code, e.note});
        },
        [&](const SecureCodeDeletionEvent& e) { removeAll(c.secureCodeList, remapped(e.elId)); },
        [&](const SecureCodeNameEditionEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.name = e.name; });
        },
        [&](const SecureCodeCodeEditionEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.code = e.code; });
        },
        [&](const SecureCodeNoteEditionEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.note = e.note; });
        },
        [&](const SecureCodeMoveEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.parentID = remapped(e.parentID); });
        },
        // Internet accounts.
        [&](const InternetAccountCreationEvent& e) {
            const QString id = remapped(e.elId);
            const bool created = createIfAbsent(
                c.internetAccountList,
                InternetAccountDTO{id, remapped(e.parentID), e.name, e.urls, e.login, e.pwd, e.note, e.totp});
            if (created) {
                c.passwordHistory.append(PasswordHistoryEntry{id, e.pwd, e.date});
            }
        },
        [&](const InternetAccountDeletionEvent& e) {
            const QString id = remapped(e.elId);
            removeAll(c.internetAccountList, id);
            c.passwordHistory.removeIf([&id](const PasswordHistoryEntry& entry) { return entry.elementID == id; });
        },
        [&](const InternetAccountNameEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.name = e.name; });
        },
        [&](const InternetAccountLoginEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.login = e.login; });
        },
        [&](const InternetAccountPasswordEditionEvent& e) {
            const QString id = remapped(e.elId);
            editAll(c.internetAccountList, id, [&](InternetAccountDTO& a) { a.password = e.pwd; });
            const PasswordHistoryEntry entry{id, e.pwd, e.date};
            if (!c.passwordHistory.contains(entry)) {
                c.passwordHistory.append(entry);
            }
        },
        [&](const InternetAccountUrlsEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.urls = e.urls; });
        },
        [&](const InternetAccountNoteEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.note = e.note; });
        },
        [&](const InternetAccountTotpEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.totpV2 = e.totp; });
        },
        [&](const InternetAccountMoveEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId),
                    [&](InternetAccountDTO& a) { a.parentID = remapped(e.parentID); });
        },
        // Partner connector accounts.
        [&](const ConnectorAccountCreationEvent& e) {
            createIfAbsent(c.connectorAccountList,
                           ConnectorAccountDTO{remapped(e.elId), remapped(e.parentID), e.name, e.url, e.login, e.pwd,
                                               e.note, e.accountData});
        },
        [&](const ConnectorAccountDeletionEvent& e) { removeAll(c.connectorAccountList, remapped(e.elId)); },
        [&](const ConnectorAccountNameEditionEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId), [&](ConnectorAccountDTO& a) { a.name = e.name; });
        },
        [&](const ConnectorAccountNoteEditionEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId), [&](ConnectorAccountDTO& a) { a.note = e.note; });
        },
        [&](const ConnectorAccountDataEditionEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId),
                    [&](ConnectorAccountDTO& a) { a.accountData = e.accountData; });
        },
        [&](const ConnectorAccountMoveEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId),
                    [&](ConnectorAccountDTO& a) { a.parentID = remapped(e.parentID); });
        },
        // Folders. A deletion removes the folder entry only: the folder operations queue the
        // deletion of what it holds before it.
        [&](const FolderCreationEvent& e) {
            createIfAbsent(c.folderList, FolderDTO{remapped(e.elId), e.name, remapped(e.parentID), false});
        },
        [&](const FolderDeletionEvent& e) { removeAll(c.folderList, remapped(e.elId)); },
        [&](const FolderEditionEvent& e) {
            editAll(c.folderList, remapped(e.elId), [&](FolderDTO& f) { f.name = e.name; });
        },
        [&](const FolderMoveEvent& e) {
            editAll(c.folderList, remapped(e.elId), [&](FolderDTO& f) { f.parentID = remapped(e.parentID); });
        },
        [&](const auto&) { handled = false; });
    return handled;
}

// One refusal for several kinds, with the message that names what the vault does not hold.
template <class Error, class K>
struct RefuseKind {
    const char* message;
    void operator()(const K&) const { throw Error(QString::fromLatin1(message)); }
};
template <class Error, class... Ks>
struct Refuse : RefuseKind<Error, Ks>... {
    explicit Refuse(const char* message) : RefuseKind<Error, Ks>{message}... {}
    using RefuseKind<Error, Ks>::operator()...;
};

} // namespace vornalis::pro_content
