#pragma once
// Every test process gets its own empty data directory, so tests never touch the user's files
// and tests run in parallel never see each other's settings or vaults. A test that needs a
// directory of its own still sets VORNALIS_DATA_DIR itself.
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace vornalis::test {

inline std::unique_ptr<QTemporaryDir> isolateDataDirectory()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vornalis-test-XXXXXX"));
    if (dir->isValid()) {
        qputenv("VORNALIS_DATA_DIR", (dir->path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_DATA_HOME", (dir->path() + QStringLiteral("/xdg-data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir->path() + QStringLiteral("/xdg-config")).toUtf8());
    }
    return dir;
}

} // namespace vornalis::test
