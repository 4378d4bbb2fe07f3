/*
 * Gives the model tests short ways to parse and dump JSON, load sample lines and turn a thrown
 * exception into a comparable string.
 */
#pragma once
#include "business_logic/services/helpers/json.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace vornalis::test {

inline QString dumped(const Json& value) { return json::dumpString(value); }
inline Json parsed(const char* text) { return json::parse(QByteArray(text)); }

inline QStringList dataLines(const QString& name)
{
    QFile file(qEnvironmentVariable("VORNALIS_TEST_DATA") + QStringLiteral("/model/") + name);
    // A file that cannot be opened looks like an empty one, so callers must notice missing samples
    // themselves.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            out.push_back(QString::fromUtf8(line));
        }
    }
    return out;
}

// Runs `f` and answers the failure's what(), or "no failure".
template <class F>
QString failureOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

} // namespace vornalis::test

#include <ostream>
// Global like QString itself, so that googletest finds it by argument-dependent lookup.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
