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
    // The file's own byte-order mark is dropped; whatever follows is decoded strictly, a U+FEFF
    // that begins the text included (it belongs to the text), and bytes that are not text in the
    // announced encoding are refused rather than turned into replacement characters.
    QByteArrayView body(bytes);
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        encoding = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        body = body.sliced(2);
    }
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        throw ImportEncodingError();
    }
    return text;
}

} // namespace vornalis
