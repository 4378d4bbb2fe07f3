/*
 * Renders parsed import records field by field for GoogleTest messages, and builds expected
 * account records for the import tests.
 */
#pragma once
// Readable import records in test failures, and a short way to write an expected account.
#include "business_logic/services/import_export/import_records.h"

#include <ostream>

namespace vornalis {

// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// namespace of the record types.
inline void PrintTo(const CSVParseResultInternetAccount& r, std::ostream* os)
{
    *os << "Account{folder=" << r.folder.toStdString() << " note=" << r.note.toStdString()
        << " name=" << r.name.toStdString() << " urls=[" << r.urls.join(QStringLiteral("|")).toStdString()
        << "] login=" << r.login.toStdString() << " password=" << r.password.toStdString()
        << " totp=" << r.totp.toStdString() << "}";
}

inline void PrintTo(const CSVParseResultSecureCode& r, std::ostream* os)
{
    *os << "SecureCode{folder=" << r.folder.toStdString() << " note=" << r.note.toStdString()
        << " name=" << r.name.toStdString() << " code=" << r.code.toStdString() << "}";
}

// Takes the arguments in the order tests use most, then reorders them: folder and note come first
// in the record but are optional here.
inline CSVParseResultInternetAccount account(QString name, QStringList urls, QString login, QString password,
                                             QString folder = {}, QString note = {}, QString totp = {})
{
    return CSVParseResultInternetAccount{folder, note, name, urls, login, password, totp};
}

} // namespace vornalis
