#include "business_logic/services/import_export/import_records.h"

#include <QHashFunctions>
#include <QStringDecoder>

namespace vornalis {

size_t qHash(const CSVParseResultInternetAccount& r, size_t seed)
{
    return qHashMulti(seed, 1, r.folder, r.note, r.name, r.urls, r.login, r.password, r.totp);
}

size_t qHash(const CSVParseResultSecureCode& r, size_t seed)
{
    return qHashMulti(seed, 2, r.folder, r.note, r.name, r.code);
}

size_t qHash(const CSVParseResult& record, size_t seed)
{
    return std::visit([seed](const auto& r) { return qHash(r, seed); }, record);
}

QString importRecordToString(const CSVParseResult& record)
{
    if (const auto* account = std::get_if<CSVParseResultInternetAccount>(&record)) {
        return QStringLiteral("CSVParseResultInternetAccount(name: %1, folder: %2, urls: [%3], login: %4)")
            .arg(account->name, account->folder, account->urls.join(QStringLiteral(", ")), account->login);
    }
    const auto& code = std::get<CSVParseResultSecureCode>(record);
    return QStringLiteral("CSVParseResultSecureCode(name: %1, folder: %2)").arg(code.name, code.folder);
}

ImportType ImportTypes::fromFilename(const QString& path)
{
    if (path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) {
        return ImportType::keepass;
    }
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        return ImportType::xlsx;
    }
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        return ImportType::json;
    }
    return ImportType::csv;
}

QString decodeImportText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto encoding = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder decoder(encoding);
        return decoder(bytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        throw ImportEncodingError();
    }
    return text;
}

} // namespace vornalis
