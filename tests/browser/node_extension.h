#pragma once
// A browser extension outside this process: node, with the npm packages that scripts/node-peers.sh
// installs, runs a script of tests/data/browser that plays the extension. The script and the test
// talk through node's standard streams, one JSON object per line: each line the script writes is
// handed to the test's handler, and tell() writes one line to the script.
#include "browser/test_extension.h"
#include "business_logic/services/helpers/json.h"
#include "support/node_peers.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include <functional>

namespace vornalis::test {

class NodeExtension {
public:
    explicit NodeExtension(std::function<void(const Json&)> onMessage) : m_onMessage(std::move(onMessage))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NODE_PATH"), modules());
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_pending += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                const Json message = json::parse(m_pending.left(end));
                m_pending.remove(0, end + 1);
                m_onMessage(message);
            }
        });
    }

    // What keeps node from playing the extension ("" when nothing does).
    static QString missing()
    {
        if (node().isEmpty()) {
            return QStringLiteral("node is missing: run scripts/setup.sh");
        }
        if (!QFile::exists(modules() + QStringLiteral("/ws/package.json"))) {
            return QStringLiteral("the npm packages are missing: run scripts/setup.sh");
        }
        return QString();
    }

    // Runs tests/data/browser/<script> with the arguments; false when node did not start.
    bool start(const QString& script, const QStringList& arguments)
    {
        m_process.start(node(),
                        QStringList{qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/browser/") + script}
                            + arguments);
        return m_process.waitForStarted(30000);
    }
    void tell(const Json& message) { m_process.write((json::dumpString(message) + QLatin1Char('\n')).toUtf8()); }
    // Runs the event loop until the script has ended, at most `timeoutMs`.
    void waitUntilEnded(int timeoutMs)
    {
        WsTestClient::waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    int exitCode() const { return m_process.exitCode(); }
    std::string errors() { return m_process.readAllStandardError().toStdString(); }

private:
    static QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }
    static QString modules() { return nodePeersFolder() + QStringLiteral("/node_modules"); }

    std::function<void(const Json&)> m_onMessage;
    QProcess m_process;
    QByteArray m_pending;
};

} // namespace vornalis::test
