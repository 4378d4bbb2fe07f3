#pragma once
// The flat records every import reader produces before any vault is touched, the kind of an
// imported file, the decoding of its bytes, and what a reader says about the rows it left out.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <variant>

namespace vornalis {

// An internet account read from a file. `totp` is the one-time-password secret or link as the
// source wrote it, empty when it has none.
struct CSVParseResultInternetAccount {
    QString folder; // folder path, "/" between levels, empty for the root folder
    QString note;
    QString name;
    QStringList urls;
    QString login;
    QString password;
    QString totp;

    bool operator==(const CSVParseResultInternetAccount&) const = default;
};

// A secure code read from a file.
struct CSVParseResultSecureCode {
    QString folder;
    QString note;
    QString name;
    QString code;

    bool operator==(const CSVParseResultSecureCode&) const = default;
};

// A record of one kind never equals a record of the other.
using CSVParseResult = std::variant<CSVParseResultInternetAccount, CSVParseResultSecureCode>;

size_t qHash(const CSVParseResultInternetAccount& record, size_t seed = 0);
size_t qHash(const CSVParseResultSecureCode& record, size_t seed = 0);
size_t qHash(const CSVParseResult& record, size_t seed = 0);

// A data row the reader did not turn into a record. `row` is the line the row starts on (from 1)
// in a text file, and the row's number in its sheet in a spreadsheet.
struct SkippedImportRow {
    int row = 0;
    QString reason;
    bool operator==(const SkippedImportRow&) const = default;
};

// What a reader made of a file: the records, and every data row it left out, with why.
struct ImportParseOutcome {
    QList<CSVParseResult> records;
    QList<SkippedImportRow> skipped;
};

// Imported folders nest at most this deep: the segments of a deeper path are joined ("/" between
// them) into the name of its last folder, so that a hostile path cannot create thousands of
// folders one inside the other.
inline constexpr int kMaxImportedFolderDepth = 32;

// What an import did: how many records became elements, the data rows left out, with why, and
// how many folder paths were deeper than kMaxImportedFolderDepth.
struct ImportReport {
    int taken = 0;
    QList<SkippedImportRow> skipped;
    int foldersCutToDepth = 0;
    bool operator==(const ImportReport&) const = default;
};

// A file that its reader could not read (not well-formed XML, a broken spreadsheet or JSON
// export), with the reader's own explanation. The import shows it behind its own text.
class ImportFileError : public std::runtime_error {
public:
    explicit ImportFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Text that is not UTF-8: the import asks for a UTF-8 file rather than guess the encoding.
class ImportEncodingError : public std::runtime_error {
public:
    ImportEncodingError() : std::runtime_error("The file is not UTF-8 text") {}
};

enum class ImportType { csv, keepass, xlsx, json };

struct ImportTypes {
    // ".xml" is a KeePass export, ".xlsx" a spreadsheet, ".json" our own export, anything else is
    // read as CSV. The extension is compared without regard to case.
    static ImportType fromFilename(const QString& path);
};

// The text of a text file: a UTF-8 or UTF-16 byte-order mark is honoured and removed; without one
// the text is UTF-8. Bytes that are not valid in that encoding give ImportEncodingError (a guessed
// encoding or replacement characters would garble accented letters, and passwords with them,
// without a word).
QString decodeImportText(const QByteArray& bytes);

} // namespace vornalis
