#pragma once
// A folder that refuses new files to this process, as a read-only folder does: by its mode, or,
// for root (whom modes do not stop), by the file system's immutable attribute. Writable again when
// it goes out of scope.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QUuid>

namespace vornalis::test {

class UnwritableFolder {
public:
    explicit UnwritableFolder(QString folder) : m_folder(std::move(folder))
    {
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (acceptsNewFiles() && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_folder}) == 0) {
            m_immutable = true;
        }
    }
    ~UnwritableFolder() { makeWritable(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Whether it refuses new files indeed (a test skips when it cannot be had).
    bool holds() const { return !acceptsNewFiles(); }
    void makeWritable()
    {
        if (m_immutable) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
            m_immutable = false;
        }
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    bool acceptsNewFiles() const
    {
        QFile probe(m_folder + QStringLiteral("/probe-") + QUuid::createUuid().toString(QUuid::Id128));
        if (!probe.open(QIODevice::NewOnly)) {
            return false;
        }
        probe.remove();
        return true;
    }

    QString m_folder;
    bool m_immutable = false;
};

} // namespace vornalis::test
