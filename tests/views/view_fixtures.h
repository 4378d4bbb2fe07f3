/*
 * Builds vault content in memory for the view tests and turns the resulting tree into text that
 * can be compared. The builders fill the fields a test rarely cares about with fixed values and
 * allocate a new object on each call, so two calls with equal arguments give equal values but
 * different identities. VaultLists gathers such objects: a test fills its lists, then build()
 * makes a filtered tree from them and search() narrows a tree of its own. shape() flattens either
 * result into one line.
 */
#pragma once
// Small builders of view models and vault lists for the view-state tests.
#include "business_to_ui_model/folder_tree.h"
#include "business_to_ui_model/view_model_lists.h"
#include "qt_printers.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace vornalis::test {

inline ViewModelPtr<FolderState> folderVm(const QString& id, const QString& name, const QString& parent = kRootFolderId,
                                          bool isSharedVault = false)
{
    auto folder = std::make_shared<FolderState>();
    folder->id = id;
    folder->name = name;
    folder->parentID = parent;
    folder->isSharedVault = isSharedVault;
    return folder;
}

// An aggregate, so a test names only the fields it needs; designated initialisers must keep the
// order of declaration, for example .id, .name, .login.
struct AccountFields {
    QString id;
    QString name;
    QString parent = kRootFolderId;
    QStringList urls = {};
    QString login = {};
    QString password = QStringLiteral("pw");
    std::optional<QString> note = std::nullopt;
    std::optional<Strength> strength = std::nullopt;
    bool withTotp = false;
};

inline ViewModelPtr<InternetAccountState> accountVm(const AccountFields& fields)
{
    auto account = std::make_shared<InternetAccountState>();
    account->id = fields.id;
    account->name = fields.name;
    account->parentID = fields.parent;
    account->urls = fields.urls;
    account->login = fields.login;
    account->password = fields.password;
    account->note = fields.note;
    account->strength = fields.strength;
    // Without the flag the account keeps no one-time password at all, which differs from one with
    // an empty secret.
    if (fields.withTotp) {
        account->totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    }
    return account;
}

inline ViewModelPtr<InternetAccountState> accountVm(const QString& id, const QString& name,
                                                    const QString& parent = kRootFolderId)
{
    // The remaining fields keep the defaults of AccountFields: no URLs, an empty login, the
    // password "pw", no note and no strength.
    return accountVm(AccountFields{.id = id, .name = name, .parent = parent});
}

inline ViewModelPtr<SecureCodeState> codeVm(const QString& id, const QString& name,
                                            const QString& parent = kRootFolderId,
                                            std::optional<QString> note = std::nullopt)
{
    auto code = std::make_shared<SecureCodeState>();
    code->id = id;
    code->name = name;
    code->parentID = parent;
    code->code = QStringLiteral("1234");
    code->note = std::move(note);
    return code;
}

inline ViewModelPtr<ConnectorAccountState> connectorVm(const QString& id, const QString& name,
                                                       const QString& parent = kRootFolderId,
                                                       const QString& url = QStringLiteral("https://partner.example"))
{
    auto connector = std::make_shared<ConnectorAccountState>();
    connector->id = id;
    connector->name = name;
    connector->parentID = parent;
    connector->url = url;
    connector->userId = QStringLiteral("user");
    connector->password = QStringLiteral("secret");
    return connector;
}

// The four lists of a vault.
struct VaultLists {
    FolderStateList folders;
    InternetAccountStateList accounts;
    SecureCodeStateList codes;
    ConnectorAccountStateList connectors;

    std::shared_ptr<FolderTree> build(const CredentialFilter& filter = CredentialFilter{}) const
    {
        return buildFilteredFolderTree(connectors, filter, folders, accounts, codes);
    }
    std::shared_ptr<FolderTree> search(const QString& text, const CredentialFilter& filter = CredentialFilter{}) const
    {
        // A new tree for each search: the search changes the tree it is applied to, so a shared
        // one would carry the effect of an earlier text. The same filter goes to both steps.
        auto tree = build(filter);
        tree->formatAndApplySearch(text, filter);
        return tree;
    }
};

// The tree as one line: "name[credential, credential, sub{...}]" ...; credentials by name.
inline QString shape(const FolderTree& node)
{
    // Credentials come before subfolders, each in the order the node holds them, and the name of
    // the starting node is not written. A root with the credential Bank and a folder Work
    // containing Mail gives "Bank, Work{Mail}"; an empty folder gives "Work{}".
    QStringList parts;
    for (const auto& credential : node.credentials) {
        parts.append(credential->name);
    }
    for (const auto& folder : node.subFolders) {
        parts.append(folder->name + QStringLiteral("{") + shape(*folder) + QStringLiteral("}"));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace vornalis::test
