#pragma once
// The vaults as a browser extension sees them: for each vault, the tree of its folders and
// internet accounts, reduced to what the extension needs to offer logins. A password never
// appears in the tree: only whether there is one, its length and its strength.
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/strength/strength.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornalis {

struct FolderState;
struct InternetAccountState;

// A folder or an account of the tree.
class ItemForBe {
public:
    virtual ~ItemForBe() = default;
    virtual bool isFolder() const = 0;
    virtual Json toMap() const = 0;
    // The map's compact JSON text, appended; the same text as dumping toMap, made without building
    // the map (a vault of thousands of accounts is answered this way).
    virtual void appendJson(std::string& out) const = 0;
    virtual QString toString() const = 0;
    const QString& sortKey() const { return m_sortKey; }

protected:
    explicit ItemForBe(const QString& name);

private:
    QString m_sortKey; // the natural-order key of the lower-cased name
};

using ItemForBeList = std::vector<std::shared_ptr<ItemForBe>>;

// Accounts before folders; within each kind the lower-cased names in natural order. Negative,
// zero or positive.
int sortItemForBe(const ItemForBe& a, const ItemForBe& b);
// The items' maps in that order.
Json sortedItemMaps(const ItemForBeList& items);
// The same as a JSON array's text.
void appendSortedItems(std::string& out, const ItemForBeList& items);
// A text as a JSON string, escaped as the JSON library writes it.
void appendJsonString(std::string& out, const QString& text);

class FolderForBE final : public ItemForBe {
public:
    static std::shared_ptr<FolderForBE> fromState(const FolderState& folder);

    bool isFolder() const override { return true; }
    // {"type": "folder", "id", "name", "isShared", "children"}, the children sorted.
    Json toMap() const override;
    void appendJson(std::string& out) const override;
    QString toString() const override;
    void addChild(std::shared_ptr<ItemForBe> item) { children.push_back(std::move(item)); }

    QString id;
    QString name;
    bool isShared = false;
    ItemForBeList children;

private:
    FolderForBE(QString id, QString name, bool isShared);
};

class AccountForBE final : public ItemForBe {
public:
    static std::shared_ptr<AccountForBE> fromState(const InternetAccountState& account);

    bool isFolder() const override { return false; }
    // {"type": "account", "id", "name", "login", "redirectUrls", "hasPassword", "pwdLength",
    // "passwordShield", "hasTotp"}.
    Json toMap() const override;
    void appendJson(std::string& out) const override;
    QString toString() const override;

    QString id;
    QString name;
    std::optional<QString> login;
    QStringList redirectUrls;
    bool hasPassword = false;
    int pwdLength = 0; // UTF-16 code units
    Strength passwordShield = Strength::unknown;
    bool hasTotp = false;

private:
    explicit AccountForBE(const InternetAccountState& account);
};

// The top-level items of an unlocked vault: the folders under the root folder "0_0", each with
// its subtree, then the accounts directly under the root. Items whose parent is neither the root
// nor a folder reached from it are left out.
ItemForBeList computeFoldersAndAccountsForBE(const QList<InternetAccountState>& accounts,
                                             const QList<FolderState>& folders);

struct PersoVaultForBE {
    std::int64_t id = 0; // the vault index
    QString name;
    bool isLocked = true;
    ItemForBeList children;
    // The children's sorted JSON array already written, used by appendJson in place of `children`.
    std::shared_ptr<const std::string> childrenJson;
    QStringList ownedSharedVaultIds;

    // {"id", "name", "isLocked", "children", "ownedSharedVaultIds"}, the children sorted.
    Json toMap() const;
    void appendJson(std::string& out) const;
};

struct ProVaultForBE {
    std::int64_t id = 0;
    QString bankName;
    QString userEmail;
    bool isLocked = true;
    ItemForBeList children;
    std::shared_ptr<const std::string> childrenJson; // as for a personal vault
    QStringList ownedSharedVaultIds;

    // {"id", "bankName", "userEmail", "isLocked", "children", "ownedSharedVaultIds"}.
    Json toMap() const;
    void appendJson(std::string& out) const;
};

} // namespace vornalis
