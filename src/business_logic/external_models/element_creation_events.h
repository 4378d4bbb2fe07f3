#pragma once
// The creation event of an internet account or a secure code from the values the user gave, with
// the identifier and the parent (inside its own log) the vault gives it: one mapping from each
// record's fields to the event's, for every kind of vault.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/vornalis_event.h"

namespace vornalis {

inline InternetAccountCreationEvent internetAccountCreationEvent(const InternetAccountFields& account, QString elId,
                                                                 QString parentID, DateTime date)
{
    return InternetAccountCreationEvent{.elId = std::move(elId),
                                        .name = account.name,
                                        .urls = account.urls,
                                        .login = account.login,
                                        .pwd = account.password,
                                        .note = account.note,
                                        .totp = account.totp,
                                        .parentID = std::move(parentID),
                                        .date = date};
}

inline SecureCodeCreationEvent secureCodeCreationEvent(const SecureCodeFields& code, QString elId, QString parentID)
{
    return SecureCodeCreationEvent{.elId = std::move(elId),
                                   .name = code.name,
                                   .code = code.code,
                                   .parentID = std::move(parentID),
                                   .note = code.note};
}

} // namespace vornalis
