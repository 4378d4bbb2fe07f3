#include "business_to_ui_model/credential_element_state.h"

#include "business_logic/external_models/credential_records.h"
#include "business_logic/services/helpers/natural_order.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/services/helpers/search.h"

#include <algorithm>

namespace vornalis {

namespace {
const QString kHttpsOnly = QStringLiteral("https://");

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Notes are secrets: a text form says only whether there is one.
QString notePresence(const std::optional<QString>& note)
{
    return note ? QStringLiteral("<hidden>") : QStringLiteral("null");
}
QString baseFields(const CredentialElementState& state)
{
    // The arg overload taking several strings replaces all markers in one pass, so a name that
    // itself contains "%2" is printed as it is. Chained single calls would substitute inside the
    // name.
    return QStringLiteral("name: %1, id: %2, parentID: %3, isShared: %4, isOneElementSharedVault: %5")
        .arg(state.name, state.id, state.parentID, flag(state.isShared()), flag(state.isOneElementSharedVault));
}
// An absent note stays absent instead of becoming an empty text, so the search can tell the two
// apart.
std::optional<QString> searchable(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    return prepareForSearchMatch(*text);
}
// The result points into the optional passed in, which must therefore outlive it. A temporary
// would also bind to this parameter and leave the pointer dangling.
const QString* pointerTo(const std::optional<QString>& text) { return text ? &*text : nullptr; }
} // namespace

const QString& CredentialElementState::searchableName() const
{
    // The name goes in as the source because it can change on a copy that already holds a search
    // form, as in FolderState::withName. Without it the copy could answer with the form of its old
    // name.
    return m_searchableName.get(name, [this] { return prepareForSearchMatch(name); });
}

const QString& CredentialElementState::sortKey() const
{
    return m_sortKey.get(name, [this] { return naturalSortKeyIgnoringCase(name); });
}

FolderState FolderState::fromDTO(const FolderDTO& record)
{
    // isOneElementSharedVault keeps its default of false: a folder is never the single credential
    // of such a vault.
    FolderState state;
    state.id = record.id;
    state.name = record.name;
    state.parentID = record.parentID;
    state.isSharedVault = record.isSharedVault;
    return state;
}

QString FolderState::toString() const
{
    return QStringLiteral("FolderState(%1, isSharedVault: %2)").arg(baseFields(*this), flag(isSharedVault));
}

QString FolderForDisplay::nameWithChildrenCount() const
{
    if (childrenCount == 0) {
        return name;
    }
    return name + QStringLiteral(" \u2022 ") + QString::number(childrenCount);
}

QString FolderForDisplay::toString() const
{
    return QStringLiteral("FolderForDisplay(%1, isSharedVault: %2, childrenCount: %3, subFolderIds: [%4])")
        .arg(baseFields(*this), flag(isSharedVault), QString::number(childrenCount),
             subFolderIds.join(QStringLiteral(", ")));
}

SecureCodeState SecureCodeState::fromDTO(const SecureCodeDTO& record, bool isOneElementSharedVault)
{
    SecureCodeState state;
    state.id = record.id;
    state.name = record.name;
    state.parentID = record.parentID;
    state.isOneElementSharedVault = isOneElementSharedVault;
    state.code = record.code;
    state.note = record.note;
    return state;
}

const QString* SecureCodeState::searchableNote() const
{
    // Null when the code has no note. The optional as a whole is what is kept, so "no note" is a
    // result like any other.
    return pointerTo(m_searchableNote.get([this] { return searchable(note); }));
}

QString SecureCodeState::toString() const
{
    return QStringLiteral("SecureCodeState(%1, code: <hidden>, note: %2)").arg(baseFields(*this), notePresence(note));
}

InternetAccountState InternetAccountState::fromDTO(const InternetAccountDTO& record, bool isOneElementSharedVault)
{
    InternetAccountState state;
    state.id = record.id;
    state.name = record.name;
    state.parentID = record.parentID;
    state.isOneElementSharedVault = isOneElementSharedVault;
    // A record whose only URL is the bare scheme gives an account with an empty list.
    state.urls = keptUrls(record.urls);
    state.login = record.login;
    state.password = record.password;
    state.note = record.note;
    state.totp = record.totpV2;
    return state;
}

QStringList InternetAccountState::keptUrls(const QStringList& urls)
{
    // Most lists hold no bare scheme and are shared as they are: no list is made per account when a
    // vault of thousands opens.
    const auto bare = [](const QString& url) { return url == kHttpsOnly; };
    // Returning the argument only shares Qt's implicitly shared data; the second pass and its
    // allocation are for lists that really lose an entry.
    if (std::none_of(urls.begin(), urls.end(), bare)) {
        return urls;
    }
    QStringList kept;
    kept.reserve(urls.size());
    for (const QString& url : urls) {
        // The comparison is exact: only the bare scheme itself is dropped. Three URLs with a bare
        // one in the middle give two, the first and the third.
        if (url != kHttpsOnly) {
            kept.append(url);
        }
    }
    return kept;
}

const QString& InternetAccountState::searchableLogin() const
{
    // Unlike searchableName, no source is passed, so this call carries no sign that login has
    // changed. Give the login its final value before the first use; the same holds for the note
    // and URL forms.
    return m_searchableLogin.get([this] { return prepareForSearchMatch(login); });
}

const QString* InternetAccountState::searchableNote() const
{
    return pointerTo(m_searchableNote.get([this] { return searchable(note); }));
}

const QStringList& InternetAccountState::searchableUrls() const
{
    return m_searchableUrls.get([this] {
        QStringList forms;
        forms.reserve(urls.size());
        for (const QString& url : urls) {
            // One form is added per URL with none skipped, so the form at an index belongs to the
            // URL at that index. Reducing to the origin first keeps paths and queries out of the
            // search.
            forms.append(prepareForSearchMatch(getSafeOrigin(parseUnsafeUri(url))));
        }
        return forms;
    });
}

QString InternetAccountState::toString() const
{
    // The password is shown as hidden even when it is empty, so a log does not tell whether there
    // is one. A new secret field needs a fixed mark here too, as URLs and login are printed in
    // full.
    return QStringLiteral("InternetAccountState(%1, urls: [%2], login: %3, password: <hidden>, note: %4, totp: %5, "
                          "strength: %6)")
        .arg(baseFields(*this), urls.join(QStringLiteral(", ")), login, notePresence(note),
             totp ? QStringLiteral("<hidden>") : QStringLiteral("null"),
             strength ? strengthName(*strength) : QStringLiteral("null"));
}

ConnectorAccountState ConnectorAccountState::fromDTO(const ConnectorAccountDTO& record, bool isOneElementSharedVault)
{
    ConnectorAccountState state;
    state.id = record.id;
    state.name = record.name;
    state.parentID = record.parentID;
    state.isOneElementSharedVault = isOneElementSharedVault;
    state.url = record.url;
    // The record's login is called userId from here on.
    state.userId = record.login;
    state.password = record.password;
    state.note = record.note;
    state.accountData = record.accountData;
    return state;
}

const QString* ConnectorAccountState::searchableNote() const
{
    return pointerTo(m_searchableNote.get([this] { return searchable(note); }));
}

const QString& ConnectorAccountState::searchableUrl() const
{
    return m_searchableUrl.get([this] { return prepareForSearchMatch(url); });
}

QString ConnectorAccountState::toString() const
{
    return QStringLiteral("ConnectorAccountState(%1, url: %2, userId: %3, password: <hidden>, note: %4)")
        .arg(baseFields(*this), url, userId, notePresence(note));
}

SecureCodeFields SecureCodeState::fields() const
{
    return SecureCodeFields{.name = name, .code = code, .note = note, .parentID = parentID};
}

InternetAccountFields InternetAccountState::fields() const
{
    // Designated initialisers must follow the order in which InternetAccountFields declares its
    // members. The identifier, the strength and the shared-vault mark are left out, as they belong
    // to this account and not to a copy made from it.
    return InternetAccountFields{.name = name,
                                 .login = login,
                                 .password = password,
                                 .urls = urls,
                                 .note = note,
                                 .totp = totp,
                                 .parentID = parentID};
}

} // namespace vornalis
