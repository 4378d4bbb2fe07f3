#pragma once
// The one table of event kinds. Each row: the kind's struct, its tag (the "T" value and the
// dispatch name), then its fields in declaration order as F(type, name); a field's name is its
// JSON key. The row order is the order in which tags are matched when reading. Reading, writing,
// equality, hashing and the text form are all derived from this table.
//
// Field types: QString (text), OptText (text or absent), Int (64-bit integer; a number with a
// fraction is truncated when read), DateTime, QStringList, JsonObjectList (list of objects),
// OptTotp (TotpUrlDescriptor or absent).
#define VORNALIS_EVENT_KINDS(K, F)                                                                                     \
    /* Secure codes */                                                                                                 \
    K(SecureCodeCreationEvent, createSecureCode,                                                                       \
      F(QString, elId) F(QString, name) F(QString, code) F(QString, parentID) F(OptText, note))                        \
    K(SecureCodeDeletionEvent, deleteSecureCode, F(QString, elId))                                                     \
    K(SecureCodeNameEditionEvent, editSecureCodeName, F(QString, elId) F(QString, name) F(DateTime, date))             \
    K(SecureCodeCodeEditionEvent, editSecureCodeCode, F(QString, elId) F(QString, code) F(DateTime, date))             \
    K(SecureCodeNoteEditionEvent, editSecureCodeNote, F(QString, elId) F(OptText, note) F(DateTime, date))             \
    K(SecureCodeMoveEvent, moveSecureCode, F(QString, elId) F(QString, parentID) F(DateTime, date))                    \
    /* Internet accounts */                                                                                            \
    K(InternetAccountCreationEvent, createInternetAccount,                                                             \
      F(QString, elId) F(QString, name) F(QStringList, urls) F(QString, login) F(QString, pwd) F(OptText, note)        \
          F(OptTotp, totp) F(QString, parentID) F(DateTime, date))                                                     \
    K(InternetAccountDeletionEvent, deleteInternetAccount, F(QString, elId))                                           \
    K(InternetAccountNameEditionEvent, editInternetAccountName, F(QString, elId) F(QString, name) F(DateTime, date))   \
    K(InternetAccountLoginEditionEvent, editInternetAccountLogin,                                                      \
      F(QString, elId) F(QString, login) F(DateTime, date))                                                            \
    K(InternetAccountPasswordEditionEvent, editInternetAccountPassword,                                                \
      F(QString, elId) F(QString, pwd) F(DateTime, date))                                                              \
    K(InternetAccountUrlsEditionEvent, editInternetAccountUrls,                                                        \
      F(QString, elId) F(QStringList, urls) F(DateTime, date))                                                         \
    K(InternetAccountNoteEditionEvent, editInternetAccountNote, F(QString, elId) F(OptText, note) F(DateTime, date))   \
    K(InternetAccountTotpEditionEvent, editInternetAccountTotp, F(QString, elId) F(OptTotp, totp) F(DateTime, date))   \
    K(InternetAccountMoveEvent, moveInternetAccount, F(QString, elId) F(QString, parentID) F(DateTime, date))          \
    /* Partner connector accounts */                                                                                   \
    K(ConnectorAccountCreationEvent, createConnectorAccount,                                                           \
      F(QString, elId) F(QString, name) F(QString, url) F(QString, login) F(QString, pwd) F(OptText, note)             \
          F(QString, parentID) F(DateTime, date) F(JsonObjectList, accountData))                                       \
    K(ConnectorAccountDeletionEvent, deleteConnectorAccount, F(QString, elId))                                         \
    K(ConnectorAccountNameEditionEvent, editConnectorAccountName, F(QString, elId) F(QString, name) F(DateTime, date)) \
    K(ConnectorAccountNoteEditionEvent, editConnectorAccountNote, F(QString, elId) F(OptText, note) F(DateTime, date)) \
    K(ConnectorAccountDataEditionEvent, editConnectorAccountData,                                                      \
      F(QString, elId) F(JsonObjectList, accountData) F(DateTime, date))                                               \
    K(ConnectorAccountMoveEvent, moveConnectorAccount, F(QString, elId) F(QString, parentID) F(DateTime, date))        \
    /* Folders */                                                                                                      \
    K(FolderCreationEvent, createFolder, F(QString, elId) F(QString, name) F(QString, parentID))                       \
    K(FolderDeletionEvent, deleteFolder, F(QString, elId))                                                             \
    K(FolderEditionEvent, editFolder, F(QString, elId) F(QString, name) F(DateTime, date))                             \
    K(FolderMoveEvent, moveFolder, F(QString, elId) F(QString, parentID) F(DateTime, date))                            \
    /* IBANs */                                                                                                        \
    K(IbanCreationEvent, createIban,                                                                                   \
      F(QString, elId) F(QString, ibanTitle) F(QString, ibanNumber) F(QString, bic) F(QString, holderName))            \
    K(IbanDeletionEvent, deleteIban, F(QString, elId))                                                                 \
    K(IbanTitleEditionEvent, editIbanTitle, F(QString, elId) F(QString, ibanTitle) F(DateTime, date))                  \
    K(IbanNumberEditionEvent, editIbanNumber, F(QString, elId) F(QString, ibanNumber) F(DateTime, date))               \
    K(IbanBicEditionEvent, editIbanBic, F(QString, elId) F(QString, bic) F(DateTime, date))                            \
    K(IbanHolderNameEditionEvent, editIbanHolderName, F(QString, elId) F(QString, holderName) F(DateTime, date))       \
    /* Payment cards */                                                                                                \
    K(CreditCardCreationEvent, createCreditCard,                                                                       \
      F(QString, elId) F(QString, cardTitle) F(QString, cardNumber) F(QString, nameOnCard) F(DateTime, expiryDate)     \
          F(QString, postalCode) F(OptText, cvv))                                                                      \
    K(CreditCardDeletionEvent, deleteCreditCard, F(QString, elId))                                                     \
    K(CreditCardTitleEditionEvent, editCreditCardTitle, F(QString, elId) F(QString, cardTitle) F(DateTime, date))      \
    K(CreditCardNumberEditionEvent, editCreditCardNumber, F(QString, elId) F(QString, cardNumber) F(DateTime, date))   \
    K(CreditCardNameOnCardEditionEvent, editCreditCardNameOnCard,                                                      \
      F(QString, elId) F(QString, nameOnCard) F(DateTime, date))                                                       \
    K(CreditCardExpiryDateEditionEvent, editCreditCardExpiryDate,                                                      \
      F(QString, elId) F(DateTime, expiryDate) F(DateTime, date))                                                      \
    K(CreditCardCvvEditionEvent, editCreditCardCvv, F(QString, elId) F(DateTime, date) F(OptText, cvv))                \
    K(CreditCardPostalCodeEditionEvent, editCreditCardPostalCode,                                                      \
      F(QString, elId) F(QString, postalCode) F(DateTime, date))                                                       \
    /* Vault and devices */                                                                                            \
    K(PasswordBackupKeyGenerationEvent, generatePasswordBackupKey, F(QString, passwordBackupKey))                      \
    K(DeviceAdditionEvent, addDevice, F(Int, deviceIndex) F(QString, name) F(QString, appVersion) F(DateTime, date))   \
    K(MasterPasswordUpdate, updateMasterPassword, F(Int, deviceIndex) F(QString, masterPwd) F(DateTime, date))         \
    K(DeviceRemovalEvent, removeDevice, F(Int, index))                                                                 \
    /* Trusted contacts and backups */                                                                                 \
    K(TrustedContactAdditionEvent, addTrustedContact,                                                                  \
      F(QString, contactRelationshipID) F(QString, name) F(QString, secretKey))                                        \
    K(TrustedContactNameEditionEvent, editTrustedContactName, F(QString, contactRelationshipID) F(QString, name))      \
    K(TrustedContactConfirmationEvent, confirmTrustedContact, F(QString, contactRelationshipID) F(QString, serverId))  \
    K(TrustedContactDropEvent, dropTrustedContact, F(QString, contactRelationshipID))                                  \
    K(MyDataBackup, myDataBackup, F(QString, contactRelationshipID))                                                   \
    K(MyDataBackupCancellation, cancelMyDataBackup, F(QString, contactRelationshipID))                                 \
    K(ContactDataBackup, contactDataBackup, F(QString, contactRelationshipID))                                         \
    K(ContactDataBackupCancellation, cancelContactDataBackup, F(QString, contactRelationshipID))                       \
    K(MyPasswordBackup, myPasswordBackup, F(QString, contactRelationshipID))                                           \
    K(MyPasswordBackupCancellation, cancelMyPasswordBackup, F(QString, contactRelationshipID))                         \
    K(ContactPasswordBackup, contactPasswordBackup, F(QString, contactRelationshipID) F(QString, passwordBackupKey))   \
    K(ContactPasswordBackupCancellation, cancelContactPasswordBackup, F(QString, contactRelationshipID))               \
    /* Personal shared vaults */                                                                                       \
    K(SharedVaultCreationEvent, createSharedVault, F(QString, elId) F(QString, serverId) F(QString, secretKey))        \
    K(SharedVaultUniqueElementSet, sharedVaultSetUniqueElement, )                                                      \
    K(SharedVaultNameEditionEvent, sharedVaultEditName, F(QString, name))                                              \
    K(SharedVaultRecipientAdditionEvent, sharedVaultAddRecipient, F(Int, idx) F(QString, serverId) F(QString, name))   \
    K(SharedVaultRecipientRemovalEvent, sharedVaultRemoveRecipient, F(Int, idx))                                       \
    K(SharedVaultDropEvent, dropSharedVault, F(QString, elId))                                                         \
    K(GiveSharedVaultOwnershipEvent, giveSharedVaultOwnership, F(Int, idx))                                            \
    K(RemoveSharedVaultOwnershipEvent, removeSharedVaultOwnership, F(Int, idx))                                        \
    K(SharedVaultMoveToFolder, moveSharedVaultIntoFolder, F(QString, sharedVaultId) F(QString, elId))

// The number of element kinds (the first rows of the table, up to the payment cards).
#define VORNALIS_ELEMENT_EVENT_KIND_COUNT 39
