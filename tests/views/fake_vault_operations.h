/*
 * Stands in for a vault's element operations in story tests: create, edit, delete, move, share and
 * synchronisation requests become lines of text, and no element is changed. Those overrides build
 * their text and hand it to record, directly or through recordChange when the caller expects a
 * ChangeFate. The exact text is then both what tests compare and the key that makes a call fail.
 * Ownership, password history and account queries leave no trace in the log and are answered from
 * fields the test fills. The finder gives out one shared instance, so a test can prepare and
 * inspect the object its stories use.
 */
#pragma once
// Element operations of an open vault that record each call ("name(arguments)") with the
// overlay's state at that moment, and fail where a test asks them to.
#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/neighbours/vault_element_operations.h"
#include "business_logic/services/exceptions/exceptions.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace vornalis::test {

// The texts carry only some of the arguments; what is left out, such as most new values of edits,
// can neither be checked nor used to single out a call. Changing a text's wording, argument order
// or separators breaks the expectations and failure keys that spell it out.
class FakeVaultOperations : public VaultElementOperations {
public:
    // Kept in call order and including calls that went on to fail. It grows over the life of the
    // object, so a test running several stories has to clear it to see the calls of one story
    // alone.
    QStringList calls;
    // Calls made while the overlay was shown.
    QStringList callsUnderOverlay;
    // Call texts that fail, with what they throw.
    QHash<QString, std::function<void()>> failures;
    // Shared vaults this user does not own: their own identifier and every identifier inside them
    // (the part before "/").
    QSet<QString> notOwned;
    // Handed back as it stands by unlockedInternetAccounts; create and delete calls do not alter
    // it.
    InternetAccountStateList accounts;
    // One history for whichever account is asked about, empty until a test fills it.
    QList<PasswordHistoryEntry> history;

    // The text is taken by value because a coroutine keeps its parameters in its own frame, so it
    // outlives the caller's temporary. QCoro tasks start at once, so the entry is already logged
    // when the call returns, even if the task is awaited later.
    QCoro::Task<void> record(QString call)
    {
        // Logging comes before the failure lookup, so a refused call still appears in the list and
        // tests can see that it was attempted.
        calls.append(call);
        // The overlay is read from the shared loading state at the moment of the call. A call made
        // before it is shown or after it is hidden lands in calls alone, so two equal lists mean
        // that all calls ran under the overlay.
        if (loadingState().value().shown) {
            callsUnderOverlay.append(call);
        }
        // The whole text has to match: a key "deleteFolder(1_5)" leaves "deleteFolder(1_1)"
        // working. An entry that returns without throwing lets the call succeed, and it stays in
        // place, so the same call fails again next time.
        if (const auto failure = failures.constFind(call); failure != failures.constEnd()) {
            (*failure)();
        }
        // This makes the body a coroutine, so an exception thrown above is carried by the task and
        // comes out where the task is awaited, not at the call itself.
        co_return;
    }
    // A change: recorded, then sent (or failed as above).
    QCoro::Task<ChangeFate> recordChange(QString call)
    {
        // Awaiting rethrows a failure from record, so the fate below is reached only by calls that
        // succeeded.
        co_await record(std::move(call));
        // Sent is the one fate given here; a test that needs a different outcome can only have an
        // exception thrown.
        co_return ChangeFate::sent();
    }

    QCoro::Task<ChangeFate> createSecureCode(SecureCodeFields code) override
    {
        // A code named Door created in folder 1_4 gives "createSecureCode(Door,1_4)".
        return recordChange(QStringLiteral("createSecureCode(%1,%2)").arg(code.name, code.parentID));
    }
    QCoro::Task<ChangeFate> createInternetAccount(InternetAccountFields account) override
    {
        // The addresses are joined with spaces so that commas separate arguments only: name Bank,
        // addresses a and b, parent 1_3 give "createInternetAccount(Bank,a b,1_3)". Without
        // addresses the middle part is empty, as in "createInternetAccount(Bank,,1_3)". Login and
        // password are not in the text.
        return recordChange(QStringLiteral("createInternetAccount(%1,%2,%3)")
                                .arg(account.name, account.urls.join(QLatin1Char(' ')), account.parentID));
    }
    QCoro::Task<ChangeFate> createConnectorAccount(ConnectorAccountFields account) override
    {
        // The parent folder is not part of this text, unlike for secure codes and internet
        // accounts.
        return recordChange(
            QStringLiteral("createConnectorAccount(%1,%2,%3)").arg(account.name, account.login, account.url));
    }
    QCoro::Task<ChangeFate> createFolder(QString name, QString parentId) override
    {
        return recordChange(QStringLiteral("createFolder(%1,%2)").arg(name, parentId));
    }
    QCoro::Task<ChangeFate> createIban(IbanFields iban) override
    {
        return recordChange(QStringLiteral("createIban(%1)").arg(iban.ibanTitle));
    }
    QCoro::Task<ChangeFate> createCreditCard(CreditCardFields card) override
    {
        return recordChange(QStringLiteral("createCreditCard(%1)").arg(card.cardTitle));
    }
    QCoro::Task<void> editSecureCodeName(QString id, QString) override
    {
        // The new name is dropped, so two renames of the same code leave identical entries.
        return record(QStringLiteral("editSecureCodeName(%1)").arg(id));
    }
    QCoro::Task<void> editSecureCodeCode(QString id, QString) override
    {
        return record(QStringLiteral("editSecureCodeCode(%1)").arg(id));
    }
    QCoro::Task<void> editSecureCodeNote(QString id, std::optional<QString>) override
    {
        return record(QStringLiteral("editSecureCodeNote(%1)").arg(id));
    }
    QCoro::Task<void> editInternetAccountName(QString id, QString) override
    {
        return record(QStringLiteral("editInternetAccountName(%1)").arg(id));
    }
    QCoro::Task<void> editInternetAccountLogin(QString id, QString) override
    {
        return record(QStringLiteral("editInternetAccountLogin(%1)").arg(id));
    }
    QCoro::Task<void> editInternetAccountPassword(QString id, QString) override
    {
        return record(QStringLiteral("editInternetAccountPassword(%1)").arg(id));
    }
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls) override
    {
        // Here the new value is kept, because the parameter is named and joined as in
        // createInternetAccount.
        return record(QStringLiteral("editInternetAccountUrls(%1,%2)").arg(id, urls.join(QLatin1Char(' '))));
    }
    QCoro::Task<void> editInternetAccountNote(QString id, std::optional<QString>) override
    {
        return record(QStringLiteral("editInternetAccountNote(%1)").arg(id));
    }
    QCoro::Task<void> editInternetAccountTotp(QString id, std::optional<TotpUrlDescriptor> totp) override
    {
        // An empty optional is written as "none", which lets a test tell removing the key from
        // setting one.
        return record(
            QStringLiteral("editInternetAccountTotp(%1,%2)").arg(id, totp ? totp->secret : QStringLiteral("none")));
    }
    QCoro::Task<void> editConnectorAccountName(QString id, QString name) override
    {
        return record(QStringLiteral("editConnectorAccountName(%1,%2)").arg(id, name));
    }
    QCoro::Task<void> editConnectorAccountNote(QString id, std::optional<QString>) override
    {
        return record(QStringLiteral("editConnectorAccountNote(%1)").arg(id));
    }
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList) override
    {
        return record(QStringLiteral("editConnectorAccountData(%1)").arg(id));
    }
    QCoro::Task<void> editIbanTitle(QString id, QString) override
    {
        return record(QStringLiteral("editIbanTitle(%1)").arg(id));
    }
    QCoro::Task<void> editIbanNumber(QString id, QString) override
    {
        return record(QStringLiteral("editIbanNumber(%1)").arg(id));
    }
    QCoro::Task<void> editIbanHolderName(QString id, QString) override
    {
        return record(QStringLiteral("editIbanHolderName(%1)").arg(id));
    }
    QCoro::Task<void> editIbanBic(QString id, QString) override
    {
        return record(QStringLiteral("editIbanBic(%1)").arg(id));
    }
    QCoro::Task<void> editCreditCardTitle(QString id, QString) override
    {
        return record(QStringLiteral("editCreditCardTitle(%1)").arg(id));
    }
    QCoro::Task<void> editCreditCardNumber(QString id, QString) override
    {
        return record(QStringLiteral("editCreditCardNumber(%1)").arg(id));
    }
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString) override
    {
        return record(QStringLiteral("editCreditCardNameOnCard(%1)").arg(id));
    }
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime) override
    {
        return record(QStringLiteral("editCreditCardExpiryDate(%1)").arg(id));
    }
    QCoro::Task<void> editCreditCardCVV(QString id, std::optional<QString>) override
    {
        return record(QStringLiteral("editCreditCardCVV(%1)").arg(id));
    }
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString) override
    {
        return record(QStringLiteral("editCreditCardPostalCode(%1)").arg(id));
    }
    QCoro::Task<ChangeFate> editFolderName(QString id, QString name) override
    {
        // Renaming a folder returns a fate, unlike the other edits, hence recordChange.
        return recordChange(QStringLiteral("editFolderName(%1,%2)").arg(id, name));
    }
    QCoro::Task<ChangeFate> deleteSecureCode(QString id) override
    {
        return recordChange(QStringLiteral("deleteSecureCode(%1)").arg(id));
    }
    QCoro::Task<void> queueDeleteSecureCode(QString id) override
    {
        // The queue variants return no fate. Their own prefix keeps them apart from the direct
        // calls, so a test can tell which of the two a story chose.
        return record(QStringLiteral("queueDeleteSecureCode(%1)").arg(id));
    }
    QCoro::Task<ChangeFate> deleteInternetAccount(QString id) override
    {
        return recordChange(QStringLiteral("deleteInternetAccount(%1)").arg(id));
    }
    QCoro::Task<void> queueDeleteInternetAccount(QString id) override
    {
        return record(QStringLiteral("queueDeleteInternetAccount(%1)").arg(id));
    }
    QCoro::Task<ChangeFate> deleteConnectorAccount(ConnectorAccountState account) override
    {
        // The operation receives the whole account state, but the text holds its identifier alone,
        // in line with the other deletions.
        return recordChange(QStringLiteral("deleteConnectorAccount(%1)").arg(account.id));
    }
    QCoro::Task<void> queueDeleteConnectorAccount(ConnectorAccountState account) override
    {
        return record(QStringLiteral("queueDeleteConnectorAccount(%1)").arg(account.id));
    }
    QCoro::Task<ChangeFate> deleteIban(QString id) override
    {
        return recordChange(QStringLiteral("deleteIban(%1)").arg(id));
    }
    QCoro::Task<ChangeFate> deleteCreditCard(QString id) override
    {
        return recordChange(QStringLiteral("deleteCreditCard(%1)").arg(id));
    }
    QCoro::Task<ChangeFate> deleteFolder(QString id) override
    {
        return recordChange(QStringLiteral("deleteFolder(%1)").arg(id));
    }
    QCoro::Task<ChangeFate> moveSecureCode(QString id, QString parent) override
    {
        // The element comes first and its new parent second: moving 1_1 into 1_4 gives
        // "moveSecureCode(1_1,1_4)".
        return recordChange(QStringLiteral("moveSecureCode(%1,%2)").arg(id, parent));
    }
    QCoro::Task<void> queueMoveSecureCode(QString id, QString parent) override
    {
        return record(QStringLiteral("queueMoveSecureCode(%1,%2)").arg(id, parent));
    }
    QCoro::Task<ChangeFate> moveInternetAccount(QString id, QString parent) override
    {
        return recordChange(QStringLiteral("moveInternetAccount(%1,%2)").arg(id, parent));
    }
    QCoro::Task<void> queueMoveInternetAccount(QString id, QString parent) override
    {
        return record(QStringLiteral("queueMoveInternetAccount(%1,%2)").arg(id, parent));
    }
    QCoro::Task<ChangeFate> moveConnectorAccount(QString id, QString parent) override
    {
        return recordChange(QStringLiteral("moveConnectorAccount(%1,%2)").arg(id, parent));
    }
    QCoro::Task<void> queueMoveConnectorAccount(QString id, QString parent) override
    {
        return record(QStringLiteral("queueMoveConnectorAccount(%1,%2)").arg(id, parent));
    }
    QCoro::Task<ChangeFate> moveFolder(QString id, QString parent) override
    {
        return recordChange(QStringLiteral("moveFolder(%1,%2)").arg(id, parent));
    }
    QCoro::Task<void> queueMoveSharedVaultIntoFolder(QString id, QString folder) override
    {
        return record(QStringLiteral("queueMoveSharedVaultIntoFolder(%1,%2)").arg(id, folder));
    }
    QCoro::Task<ChangeFate> makeFolderShared(QString id, QString name, std::optional<QString> displayName,
                                             QString) override
    {
        // A missing display name is written as "-", so the text has three parts either way:
        // "makeFolderShared(1_1,1_1,Jo)" or "makeFolderShared(1_1,1_1,-)". The last argument is
        // not recorded.
        return recordChange(
            QStringLiteral("makeFolderShared(%1,%2,%3)").arg(id, name, displayName.value_or(QStringLiteral("-"))));
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueSecureCode(QString id, QString,
                                                                 std::optional<QString> name) override
    {
        // The unnamed middle argument is left out; a missing name becomes "-" as in
        // makeFolderShared.
        return recordChange(
            QStringLiteral("setupSharedVaultWithUniqueSecureCode(%1,%2)").arg(id, name.value_or(QStringLiteral("-"))));
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueInternetAccount(QString id, QString,
                                                                      std::optional<QString> name) override
    {
        return recordChange(QStringLiteral("setupSharedVaultWithUniqueInternetAccount(%1,%2)")
                                .arg(id, name.value_or(QStringLiteral("-"))));
    }
    QCoro::Task<ChangeFate> setupSharedVaultWithUniqueConnectorAccount(QString id, QString,
                                                                       std::optional<QString> name) override
    {
        return recordChange(QStringLiteral("setupSharedVaultWithUniqueConnectorAccount(%1,%2)")
                                .arg(id, name.value_or(QStringLiteral("-"))));
    }
    // The part before the first "/" decides: with 9_9 in notOwned, both "9_9" and "9_9/1_1" are
    // refused. An identifier without "/" is compared whole, and one not listed counts as owned.
    bool amIOwner(const QString& id) const override { return !notOwned.contains(id.section(QLatin1Char('/'), 0, 0)); }
    // Calls without arguments are logged without parentheses, so a failure key for this one is
    // just "launchFullSynchro".
    QCoro::Task<void> launchFullSynchro() override { return record(QStringLiteral("launchFullSynchro")); }
    QCoro::Task<void> launchSynchroThenRefreshState() override
    {
        return record(QStringLiteral("launchSynchroThenRefreshState"));
    }
    QCoro::Task<ChangeFate> synchroniseChangesOf(QString id) override
    {
        return recordChange(QStringLiteral("synchroniseChangesOf(%1)").arg(id));
    }
    // Being const, the queries cannot add to the log.
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString&) const override { return history; }
    InternetAccountStateList unlockedInternetAccounts() const override { return accounts; }
};

// Finds `operations` for every vault (nullptr: no vault is registered).
class FakeOperationsFinder : public VaultElementOperationsFinder {
public:
    // Created up front so that a test works without setup; replacing the pointer affects later
    // lookups only, not code that already holds the old object.
    std::shared_ptr<FakeVaultOperations> operations = std::make_shared<FakeVaultOperations>();
    // Both arguments are ignored, so stories on different vaults write into the same log.
    std::shared_ptr<VaultElementOperations> operationsOf(std::int64_t, bool) const override { return operations; }
};

} // namespace vornalis::test
