#pragma once
// Processes run as another user (nobody), for tests that need one: that user reaches nothing in the
// build folder when the checkout lies in a folder only its owner may enter, so it gets a place of
// its own under the system's temporary folder, every folder above which it may enter, holding its
// home, runtime and temporary folders, the folders a test gives it and the programs it runs. The
// place goes with the object.
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vornalis::test {

class OtherUser {
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // Why no process can run as another user here, for the test's skip message; empty when one can.
    const QString& unavailable() const { return m_unavailable; }

    // A new folder in the place, of that user's and only that user's; empty when it cannot be made.
    QString folder(const QString& name) const;
    // The executable `path` where that user can run it; empty when it cannot be put there.
    QString program(const QString& path) const;
    // The command that runs the program and arguments that follow it as that user.
    QStringList runAs() const;
    // Starts `program` (as program() gives it) as that user, in environment(), with `variables` too.
    void start(QProcess& process, const QString& program, const QStringList& arguments = {},
               const QMap<QString, QString>& variables = {}) const;
    // Its home, runtime and temporary folders as its processes' environment names them.
    const QMap<QString, QString>& variables() const { return m_variables; }
    // This process's environment with those folders instead of its own.
    QProcessEnvironment environment() const;

private:
    QString m_unavailable;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_place;
    QMap<QString, QString> m_variables;
};

} // namespace vornalis::test
