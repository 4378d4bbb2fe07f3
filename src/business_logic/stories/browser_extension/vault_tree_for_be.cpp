/*
 * Turns a vault's flat lists of folders and accounts into a tree, and writes that tree in two
 * forms: a Json value through toMap and compact text through appendJson.
 * computeFoldersAndAccountsForBE groups the items by parent identifier, and fillFolder then
 * descends from the top-level folders. Children are kept in the vault's order; they are sorted
 * only when written, by sortedTreeItems, which both forms use. The two forms are written by
 * separate code, so a key added or renamed in one has to be changed in the other too.
 */
#include "business_logic/stories/browser_extension/vault_tree_for_be.h"

#include "business_logic/services/helpers/natural_order.h"
#include "business_to_ui_model/account_strength.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QHash>
#include <QSet>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace vornalis {

namespace {

// The parent identifier that marks an item as top-level. It is a marker and not a folder to fill:
// fillFolder leaves a folder that bears it as its own identifier empty.
const QString kTreeRootFolderId = QStringLiteral("0_0");

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The folders and accounts of the vault by parent identifier, each list in the vault's order.
struct ItemsByParent {
    // The pointers lead into the lists given to computeFoldersAndAccountsForBE, so this index must
    // not outlive that call.
    QHash<QString, QList<const FolderState*>> folders;
    QHash<QString, QList<const InternetAccountState*>> accounts;
};

// Fills the folder with its sub-folders, then its accounts, then each sub-folder in turn. A
// folder whose identifier is already being filled higher up (an identifier given twice) is left
// empty, so that a damaged vault cannot loop.
void fillFolder(FolderForBE& folder, const ItemsByParent& items, QSet<QString>& path)
{
    // `path` holds the folders being filled from the top level down to this one. Example: folder
    // "1" under the root and a second folder "1" whose parent is "1". The first receives the
    // second as a child; the second then finds "1" in the path and stays empty, where it would
    // otherwise receive itself without end.
    if (folder.id == kTreeRootFolderId || path.contains(folder.id)) {
        return;
    }
    path.insert(folder.id);
    // Plain pointers are enough here: each item is moved into folder.children, which keeps it
    // alive, and a growing vector moves the shared pointers but not the folders they point to.
    std::vector<FolderForBE*> subFolders;
    // value() gives an empty list for a folder without sub-folders and, unlike operator[], adds no
    // entry to the index.
    for (const FolderState* sub : items.folders.value(folder.id)) {
        auto item = FolderForBE::fromState(*sub);
        subFolders.push_back(item.get());
        folder.addChild(std::move(item));
    }
    for (const InternetAccountState* account : items.accounts.value(folder.id)) {
        folder.addChild(AccountForBE::fromState(*account));
    }
    for (FolderForBE* sub : subFolders) {
        fillFolder(*sub, items, path);
    }
    // Taken out again so that the path names ancestors only: the same identifier in another branch
    // is no loop and is filled there as well.
    path.remove(folder.id);
}

} // namespace

// The key is made once, here, since a sort compares each item several times. A later change of the
// derived class's public `name` does not change the order.
ItemForBe::ItemForBe(const QString& name) : m_sortKey(naturalSortKeyIgnoringCase(name)) {}

int sortItemForBe(const ItemForBe& a, const ItemForBe& b)
{
    // With a folder as `a` and an account as `b` the answer is 1, so the account comes first
    // whatever the names are.
    if (a.isFolder() != b.isFolder()) {
        return a.isFolder() ? 1 : -1;
    }
    // Names that differ only by case, such as "Mail" and "mail", have equal keys and give 0;
    // sortedTreeItems then leaves them in the vault's order.
    return a.sortKey().compare(b.sortKey());
}

namespace {

// Sorts pointers and leaves `items` as it was. The result is valid only as long as `items` holds
// its elements.
std::vector<const ItemForBe*> sortedTreeItems(const ItemForBeList& items)
{
    std::vector<const ItemForBe*> sorted;
    sorted.reserve(items.size());
    for (const auto& item : items) {
        sorted.push_back(item.get());
    }
    // The sort has to be stable: items of the same kind with equal keys keep their order, so the
    // same vault gives the same text each time.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ItemForBe* a, const ItemForBe* b) { return sortItemForBe(*a, *b) < 0; });
    return sorted;
}

} // namespace

Json sortedItemMaps(const ItemForBeList& items)
{
    Json maps = Json::array();
    for (const ItemForBe* item : sortedTreeItems(items)) {
        maps.push_back(item->toMap());
    }
    return maps;
}

void appendSortedItems(std::string& out, const ItemForBeList& items)
{
    // An empty list gives "[]": the brackets are written outside the loop, and the comma goes
    // before each item but the first.
    out += '[';
    bool first = true;
    for (const ItemForBe* item : sortedTreeItems(items)) {
        if (!first) {
            out += ',';
        }
        first = false;
        item->appendJson(out);
    }
    out += ']';
}

void appendJsonString(std::string& out, const QString& text)
{
    static const char* const hex = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0x0F];
                out += hex[c & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

namespace {

void appendJsonBool(std::string& out, bool value) { out += value ? "true" : "false"; }

void appendJsonTexts(std::string& out, const QStringList& texts)
{
    out += '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonString(out, texts[i]);
    }
    out += ']';
}

} // namespace

// The base class is initialised before the members, so it reads `name_` before that text is moved
// into `name`.
FolderForBE::FolderForBE(QString id_, QString name_, bool isShared_)
    : ItemForBe(name_), id(std::move(id_)), name(std::move(name_)), isShared(isShared_)
{
}

std::shared_ptr<FolderForBE> FolderForBE::fromState(const FolderState& folder)
{
    // The constructor is private, which std::make_shared could not call; hence the plain `new`.
    return std::shared_ptr<FolderForBE>(new FolderForBE(folder.id, folder.name, folder.isSharedVault));
}

Json FolderForBE::toMap() const
{
    Json map = Json::object();
    map["type"] = "folder";
    map["id"] = json::write(id);
    map["name"] = json::write(name);
    map["isShared"] = isShared;
    // This recurses through the children's own toMap, so each level comes out sorted.
    map["children"] = sortedItemMaps(children);
    return map;
}

void FolderForBE::appendJson(std::string& out) const
{
    out += R"({"type":"folder","id":)";
    appendJsonString(out, id);
    out += R"(,"name":)";
    appendJsonString(out, name);
    out += R"(,"isShared":)";
    appendJsonBool(out, isShared);
    out += R"(,"children":)";
    appendSortedItems(out, children);
    out += '}';
}

QString FolderForBE::toString() const
{
    return QStringLiteral("_FolderForBE(id: %1, name: %2, isShared: %3, children: %4 items)")
        .arg(id, name, boolText(isShared))
        .arg(children.size());
}

// The password is reduced here to three facts and is not kept, and of the one-time code only its
// presence is. The length counts UTF-16 units, so an emoji outside the basic plane counts as 2;
// hasPassword is false exactly when the length is 0.
AccountForBE::AccountForBE(const InternetAccountState& account)
    : ItemForBe(account.name),
      id(account.id),
      name(account.name),
      login(account.login),
      redirectUrls(account.urls),
      hasPassword(!account.password.isEmpty()),
      pwdLength(int(account.password.size())),
      passwordShield(getAccountStatePasswordStrength(account)),
      hasTotp(account.totp.has_value())
{
}

std::shared_ptr<AccountForBE> AccountForBE::fromState(const InternetAccountState& account)
{
    return std::shared_ptr<AccountForBE>(new AccountForBE(account));
}

Json AccountForBE::toMap() const
{
    Json map = Json::object();
    map["type"] = "account";
    map["id"] = json::write(id);
    map["name"] = json::write(name);
    map["login"] = json::write(login);
    map["redirectUrls"] = json::write(redirectUrls);
    map["hasPassword"] = hasPassword;
    map["pwdLength"] = pwdLength;
    map["passwordShield"] = strengthName(passwordShield).toStdString();
    map["hasTotp"] = hasTotp;
    return map;
}

void AccountForBE::appendJson(std::string& out) const
{
    out += R"({"type":"account","id":)";
    appendJsonString(out, id);
    out += R"(,"name":)";
    appendJsonString(out, name);
    out += R"(,"login":)";
    // An absent login is written as null and an empty one as "", so the reader can tell them
    // apart.
    if (login) {
        appendJsonString(out, *login);
    } else {
        out += "null";
    }
    out += R"(,"redirectUrls":)";
    appendJsonTexts(out, redirectUrls);
    out += R"(,"hasPassword":)";
    appendJsonBool(out, hasPassword);
    out += R"(,"pwdLength":)";
    out += std::to_string(pwdLength);
    // The strength's name goes between the quotes without escaping, so strengthName has to return
    // text that needs none.
    out += R"(,"passwordShield":")";
    out += strengthName(passwordShield).toStdString();
    out += R"(","hasTotp":)";
    appendJsonBool(out, hasTotp);
    out += '}';
}

QString AccountForBE::toString() const
{
    return QStringLiteral("_AccountForBE(id: %1, name: %2, login: %3, redirectUrls: [%4], hasPassword: %5, "
                          "pwdLength: %6, passwordShield: %7, hasTotp: %8)")
        .arg(id, name, login.value_or(QStringLiteral("null")), redirectUrls.join(QStringLiteral(", ")),
             boolText(hasPassword))
        .arg(pwdLength)
        .arg(strengthName(passwordShield), boolText(hasTotp));
}

ItemForBeList computeFoldersAndAccountsForBE(const QList<InternetAccountState>& accounts,
                                             const QList<FolderState>& folders)
{
    ItemsByParent items;
    for (const FolderState& folder : folders) {
        items.folders[folder.parentID].append(&folder);
    }
    for (const InternetAccountState& account : accounts) {
        items.accounts[account.parentID].append(&account);
    }
    ItemForBeList result;
    // One path serves all the top-level folders: fillFolder removes what it inserts, so it is
    // empty again before the next one.
    QSet<QString> path;
    for (const FolderState* folder : items.folders.value(kTreeRootFolderId)) {
        auto item = FolderForBE::fromState(*folder);
        // The folder is filled before the move, after which `item` would be null.
        fillFolder(*item, items, path);
        result.push_back(std::move(item));
    }
    for (const InternetAccountState* account : items.accounts.value(kTreeRootFolderId)) {
        result.push_back(AccountForBE::fromState(*account));
    }
    return result;
}

namespace {

// A vault record's last keys, the same for both kinds: "isLocked", "children" (sorted) and
// "ownedSharedVaultIds".
template <typename Record>
void fillVaultRecordTail(Json& map, const Record& record)
{
    map["isLocked"] = record.isLocked;
    // This form reads `children` alone: a record meant for toMap needs them filled, even when it
    // has childrenJson.
    map["children"] = sortedItemMaps(record.children);
    map["ownedSharedVaultIds"] = json::write(record.ownedSharedVaultIds);
}

// The same keys as text, closing the record's object.
template <typename Record>
void appendVaultRecordTail(std::string& out, const Record& record)
{
    // The leading comma requires that the caller has opened the object and written at least one
    // key.
    out += R"(,"isLocked":)";
    appendJsonBool(out, record.isLocked);
    out += R"(,"children":)";
    // The text is copied as it stands, so it must be the complete array, brackets included, as
    // appendSortedItems writes it.
    if (record.childrenJson) {
        out += *record.childrenJson;
    } else {
        appendSortedItems(out, record.children);
    }
    out += R"(,"ownedSharedVaultIds":)";
    appendJsonTexts(out, record.ownedSharedVaultIds);
    out += '}';
}

} // namespace

Json PersoVaultForBE::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["name"] = json::write(name);
    fillVaultRecordTail(map, *this);
    return map;
}

void PersoVaultForBE::appendJson(std::string& out) const
{
    out += R"({"id":)";
    // A vault's identifier is written as a number, whereas those of folders and accounts are
    // strings.
    out += std::to_string(id);
    out += R"(,"name":)";
    appendJsonString(out, name);
    appendVaultRecordTail(out, *this);
}

Json ProVaultForBE::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["bankName"] = json::write(bankName);
    map["userEmail"] = json::write(userEmail);
    fillVaultRecordTail(map, *this);
    return map;
}

void ProVaultForBE::appendJson(std::string& out) const
{
    out += R"({"id":)";
    out += std::to_string(id);
    out += R"(,"bankName":)";
    appendJsonString(out, bankName);
    out += R"(,"userEmail":)";
    appendJsonString(out, userEmail);
    // This also writes the closing brace, so any new key has to be added before this call.
    appendVaultRecordTail(out, *this);
}

} // namespace vornalis
