#pragma once
// What every test of fault schedules shares: key derivations at the lowest costs the vault formats
// accept, so that a sequence that opens its vault again and again stays cheap.
#include "business_logic/services/cryptography/argon2_costs.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace vornalis::test::faults {

class FaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setLowestArgon2CostsForTests(true);
        await(VornalisCryptographyV2::init());
    }
    static void TearDownTestSuite() { setLowestArgon2CostsForTests(false); }
};

} // namespace vornalis::test::faults
