/*
 * Gives storage tests a fresh directory and puts the process-wide state back before and after each
 * one: settings cache, logger, clock and replace hook. Its helpers reach the files directly, past
 * the code under test.
 */
#pragma once
// Every storage test runs in its own temporary files directory (VORNALIS_DATA_DIR).
#include "business_logic/platform_and_web_services/logging/local_logger.h"
#include "business_logic/platform_and_web_services/settings/simple_storage.h"
#include "business_logic/services/helpers/file_io.h"
#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vornalis::test {

class StorageTest : public ::testing::Test {
protected:
    // The directory has to be known before the first storage call, since paths follow from the
    // environment variable.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("VORNALIS_DATA_DIR", m_dir.path().toUtf8());
        SimpleStorage::resetCacheForTests();
        LocalLogger::closeAll();
        LocalLogger::setClockForTests({});
        LocalLogger::setAppVersion(QStringLiteral("9.8.7"));
        file_io::setBeforeReplaceHookForTests({});
    }
    // The hook goes first, because it may refer to things the test owned.
    void TearDown() override
    {
        file_io::setBeforeReplaceHookForTests({});
        LocalLogger::setClockForTests({});
        LocalLogger::closeAll();
        SimpleStorage::resetCacheForTests();
        qunsetenv("VORNALIS_DATA_DIR");
    }

    QString path(const QString& fileName) const { return m_dir.path() + QLatin1Char('/') + fileName; }
    // Replaces the whole content; the bytes are flushed when the QFile goes out of scope.
    void writeRaw(const QString& fileName, const QByteArray& bytes) const
    {
        QFile f(path(fileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one both give empty bytes; use entries() to tell them apart.
    QByteArray readRaw(const QString& fileName) const
    {
        QFile f(path(fileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Today's day log.
    QString todaysLog() const
    {
        return QString::fromUtf8(readRaw(QStringLiteral("v6-local-")
                                         + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                         + QStringLiteral(".log")));
    }

    // Deletes the directory with its content when the fixture is destroyed, after TearDown.
    QTemporaryDir m_dir;
};

} // namespace vornalis::test
