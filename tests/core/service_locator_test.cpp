/*
 * Exercises a registry that finds a shared implementation by its interface type: before anything
 * is installed, after an install, after a replacement and after a removal. The locator is one
 * process-wide object, so the fixture resets it after each test to keep installed services from
 * reaching the next one.
 */
#include "business_logic/services/service_locator.h"

#include <gtest/gtest.h>

namespace vornalis {
namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual QString greet() const { return QStringLiteral("hello"); }
};
struct LoudGreeter : Greeter {
    QString greet() const override { return QStringLiteral("HELLO"); }
};
struct NeverInstalled;

class ServiceLocatorTest : public ::testing::Test {
protected:
    void TearDown() override { ServiceLocator::instance().reset(); }
    ServiceLocator& locator = ServiceLocator::instance();
};

TEST_F(ServiceLocatorTest, AMissingServiceIsAProgrammingErrorNamingTheInterface)
{
    // A missing service is null from find but an exception from get.
    EXPECT_EQ(locator.find<Greeter>(), nullptr);
    try {
        locator.get<Greeter>();
        FAIL() << "no error";
    } catch (const MissingServiceException& e) {
        EXPECT_TRUE(e.isProgrammingError());
        // This is GCC's spelling of an unnamed namespace, so moving or renaming Greeter changes
        // the expected text.
        EXPECT_TRUE(e.message()->contains(QStringLiteral("vornalis::{anonymous}::Greeter")))
            << e.message()->toStdString();
    }
    // Asking works on a forward declaration alone.
    EXPECT_THROW(locator.get<NeverInstalled>(), MissingServiceException);
    EXPECT_THROW(locator.requireVornalisApi(), MissingServiceException);
}

TEST_F(ServiceLocatorTest, AnImplementationIsFoundThroughItsInterfaceAndReplacedOrRemoved)
{
    locator.install<Greeter>(std::make_shared<LoudGreeter>());
    EXPECT_EQ(locator.get<Greeter>().greet(), QStringLiteral("HELLO"));
    EXPECT_EQ(locator.find<LoudGreeter>(), nullptr); // installed as the interface only

    locator.install<Greeter>(std::make_shared<Greeter>());
    EXPECT_EQ(locator.get<Greeter>().greet(), QStringLiteral("hello"));

    // Installing null removes the entry, so get throws again.
    locator.install<Greeter>(nullptr);
    EXPECT_THROW(locator.get<Greeter>(), MissingServiceException);
}

} // namespace
} // namespace vornalis
