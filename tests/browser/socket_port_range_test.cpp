// The ports the start-up serves browsers on: the browsers' own range, or the one the environment
// names for a test or benchmark process.
#include "business_logic/business_state/browser_extension/vornalis_socket_server.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

namespace vornalis::test {
namespace {

// Sets VORNALIS_BROWSER_PORTS for the life of the object, then puts back what was there.
class NamedPorts {
public:
    explicit NamedPorts(const char* value)
        : m_before(qgetenv("VORNALIS_BROWSER_PORTS")), m_wasSet(qEnvironmentVariableIsSet("VORNALIS_BROWSER_PORTS"))
    {
        if (value != nullptr) {
            qputenv("VORNALIS_BROWSER_PORTS", value);
        } else {
            qunsetenv("VORNALIS_BROWSER_PORTS");
        }
    }
    ~NamedPorts()
    {
        if (m_wasSet) {
            qputenv("VORNALIS_BROWSER_PORTS", m_before);
        } else {
            qunsetenv("VORNALIS_BROWSER_PORTS");
        }
    }
    NamedPorts(const NamedPorts&) = delete;
    NamedPorts& operator=(const NamedPorts&) = delete;

private:
    QByteArray m_before;
    bool m_wasSet;
};

TEST(SocketPortRangeTest, TheEnvironmentNamesTheRangeAndAMalformedOneLeavesTheBrowsersRange)
{
    struct Case {
        const char* named;
        int first;
        int count;
    };
    const Case cases[] = {
        {nullptr, 49275, 20},
        {"50000-50999", 50000, 1000},
        {" 50100 - 50100 ", 50100, 1},
        {"", 49275, 20},
        {"50000", 49275, 20},
        {"50010-50000", 49275, 20},
        {"0-10", 49275, 20},
        {"65000-70000", 49275, 20},
        {"a-b", 49275, 20},
        {"50000-50010-50020", 49275, 20},
    };
    for (const Case& c : cases) {
        const NamedPorts named(c.named);
        const SocketPortRange range = SocketPortRange::forThisProcess();
        EXPECT_EQ(range.first, c.first) << (c.named ? c.named : "unset");
        EXPECT_EQ(range.count, c.count) << (c.named ? c.named : "unset");
    }
}

} // namespace
} // namespace vornalis::test
