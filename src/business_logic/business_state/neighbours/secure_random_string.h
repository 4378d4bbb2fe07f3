#pragma once
// The engines' random strings come from the password generator; this name is kept for them.
#include "business_logic/services/generators/vornalis_password_generator.h"

namespace vornalis {

inline QString generateSecureRandomString(int length)
{
    return VornalisPasswordGenerator::generateSecureRandomString(length);
}

} // namespace vornalis
