#pragma once
// A text of random characters drawn independently and uniformly, with the secure random source,
// from the 61 characters "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZ1234567890" (no
// capital Y). Used for the sync authentication code of a new vault; the password generator offers
// the same operation.
#include <QString>

namespace vornalis {

QString generateSecureRandomString(int length);

} // namespace vornalis
