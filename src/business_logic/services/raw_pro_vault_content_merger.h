#pragma once
// Writing an organisation vault content (or an organisation shared vault content) back over the
// JSON object it was read from, so that what a newer version of the application wrote survives a
// read, an edit and a write by this one.
#include "business_logic/services/helpers/json.h"

namespace vornalis {

// `read`: the object the content was read from; `written`: the model's own object. The result
// holds every key of `read` in its order, then the keys only `written` has, in its order. A key
// that `written` has takes its value; a key only `read` has keeps its value.
//
// Inside the element lists, each written element is combined the same way with the read element
// of the same "id" ("deviceId" in "devicePasswordBackupPublicKeyList"): keys the record does not
// know are kept in their place, and every key the record writes takes the record's value (a null
// included). The password history, the key pair and the shared vault placement map are taken
// whole from the model.
Json rawProVaultContentMergeMaps(const Json& read, const Json& written);

} // namespace vornalis
