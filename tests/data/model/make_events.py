# Writes events.jsonl: one compact event object per line, every kind in reading order, each in the
# exact form the writer must produce (keys in declaration order, then "T").
import json

T = "text"; O = "opt"; I = "int"; D = "date"; L = "list"; OL = "objlist"; TOTP = "totp"
kinds = [
 ("createSecureCode", [("elId",T),("name",T),("code",T),("parentID",T),("note",O)]),
 ("deleteSecureCode", [("elId",T)]),
 ("editSecureCodeName", [("elId",T),("name",T),("date",D)]),
 ("editSecureCodeCode", [("elId",T),("code",T),("date",D)]),
 ("editSecureCodeNote", [("elId",T),("note",O),("date",D)]),
 ("moveSecureCode", [("elId",T),("parentID",T),("date",D)]),
 ("createInternetAccount", [("elId",T),("name",T),("urls",L),("login",T),("pwd",T),("note",O),("totp",TOTP),("parentID",T),("date",D)]),
 ("deleteInternetAccount", [("elId",T)]),
 ("editInternetAccountName", [("elId",T),("name",T),("date",D)]),
 ("editInternetAccountLogin", [("elId",T),("login",T),("date",D)]),
 ("editInternetAccountPassword", [("elId",T),("pwd",T),("date",D)]),
 ("editInternetAccountUrls", [("elId",T),("urls",L),("date",D)]),
 ("editInternetAccountNote", [("elId",T),("note",O),("date",D)]),
 ("editInternetAccountTotp", [("elId",T),("totp",TOTP),("date",D)]),
 ("moveInternetAccount", [("elId",T),("parentID",T),("date",D)]),
 ("createConnectorAccount", [("elId",T),("name",T),("url",T),("login",T),("pwd",T),("note",O),("parentID",T),("date",D),("accountData",OL)]),
 ("deleteConnectorAccount", [("elId",T)]),
 ("editConnectorAccountName", [("elId",T),("name",T),("date",D)]),
 ("editConnectorAccountNote", [("elId",T),("note",O),("date",D)]),
 ("editConnectorAccountData", [("elId",T),("accountData",OL),("date",D)]),
 ("moveConnectorAccount", [("elId",T),("parentID",T),("date",D)]),
 ("createFolder", [("elId",T),("name",T),("parentID",T)]),
 ("deleteFolder", [("elId",T)]),
 ("editFolder", [("elId",T),("name",T),("date",D)]),
 ("moveFolder", [("elId",T),("parentID",T),("date",D)]),
 ("createIban", [("elId",T),("ibanTitle",T),("ibanNumber",T),("bic",T),("holderName",T)]),
 ("deleteIban", [("elId",T)]),
 ("editIbanTitle", [("elId",T),("ibanTitle",T),("date",D)]),
 ("editIbanNumber", [("elId",T),("ibanNumber",T),("date",D)]),
 ("editIbanBic", [("elId",T),("bic",T),("date",D)]),
 ("editIbanHolderName", [("elId",T),("holderName",T),("date",D)]),
 ("createCreditCard", [("elId",T),("cardTitle",T),("cardNumber",T),("nameOnCard",T),("expiryDate",D),("postalCode",T),("cvv",O)]),
 ("deleteCreditCard", [("elId",T)]),
 ("editCreditCardTitle", [("elId",T),("cardTitle",T),("date",D)]),
 ("editCreditCardNumber", [("elId",T),("cardNumber",T),("date",D)]),
 ("editCreditCardNameOnCard", [("elId",T),("nameOnCard",T),("date",D)]),
 ("editCreditCardExpiryDate", [("elId",T),("expiryDate",D),("date",D)]),
 ("editCreditCardCvv", [("elId",T),("date",D),("cvv",O)]),
 ("editCreditCardPostalCode", [("elId",T),("postalCode",T),("date",D)]),
 ("generatePasswordBackupKey", [("passwordBackupKey",T)]),
 ("addDevice", [("deviceIndex",I),("name",T),("appVersion",T),("date",D)]),
 ("updateMasterPassword", [("deviceIndex",I),("masterPwd",T),("date",D)]),
 ("removeDevice", [("index",I)]),
 ("addTrustedContact", [("contactRelationshipID",T),("name",T),("secretKey",T)]),
 ("editTrustedContactName", [("contactRelationshipID",T),("name",T)]),
 ("confirmTrustedContact", [("contactRelationshipID",T),("serverId",T)]),
 ("dropTrustedContact", [("contactRelationshipID",T)]),
 ("myDataBackup", [("contactRelationshipID",T)]),
 ("cancelMyDataBackup", [("contactRelationshipID",T)]),
 ("contactDataBackup", [("contactRelationshipID",T)]),
 ("cancelContactDataBackup", [("contactRelationshipID",T)]),
 ("myPasswordBackup", [("contactRelationshipID",T)]),
 ("cancelMyPasswordBackup", [("contactRelationshipID",T)]),
 ("contactPasswordBackup", [("contactRelationshipID",T),("passwordBackupKey",T)]),
 ("cancelContactPasswordBackup", [("contactRelationshipID",T)]),
 ("createSharedVault", [("elId",T),("serverId",T),("secretKey",T)]),
 ("sharedVaultSetUniqueElement", []),
 ("sharedVaultEditName", [("name",T)]),
 ("sharedVaultAddRecipient", [("idx",I),("serverId",T),("name",T)]),
 ("sharedVaultRemoveRecipient", [("idx",I)]),
 ("dropSharedVault", [("elId",T)]),
 ("giveSharedVaultOwnership", [("idx",I)]),
 ("removeSharedVaultOwnership", [("idx",I)]),
 ("moveSharedVaultIntoFolder", [("sharedVaultId",T),("elId",T)]),
]
assert len(kinds) == 64

def value(i, tag, name, t):
    if t == T:
        return {"elId": "1_%d" % i, "parentID": "0_0"}.get(name, "%s-%d é/\"q\"" % (name, i))
    if t == O:
        return None if i % 2 else "note %d\nline" % i
    if t == I:
        return i
    if t == D:
        return "2024-03-05T10:20:30.%03d%s" % (i, "Z" if i % 3 == 0 else "") if i % 2 else "2023-12-31T23:59:59.000123"
    if t == L:
        return ["https://a.example/%d" % i, "b.example"]
    if t == OL:
        return [{"type": "email", "key": "mail", "value": {"address": "x@y.z"}}, {"type": "firstname", "key": "fn", "value": "Al"}]
    if t == TOTP:
        return {"s": "JBSWY3DPEHPK3PXP", "a": "SHA256", "d": 8, "p": 30} if i % 2 else None

with open("events.jsonl", "w", encoding="utf-8") as out:
    for i, (tag, fields) in enumerate(kinds):
        obj = {name: value(i, tag, name, t) for name, t in fields}
        obj["T"] = tag
        out.write(json.dumps(obj, separators=(",", ":"), ensure_ascii=False) + "\n")
    out.write(json.dumps({"content": {"z": 1, "T": "fromTheFuture", "a": [1, {"b": None}]}, "T": "unknownEvent"}, separators=(",", ":")) + "\n")
