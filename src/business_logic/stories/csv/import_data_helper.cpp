/*
 * Turns the bytes of an imported file into creation events, handed one by one to addEvent. All
 * records are read first, so a file that fails or yields nothing throws before an event is sent.
 * Folders are then matched or created, which fills a map from each record's folder text to a
 * folder identifier, and the elements look their parent up in that map. Because of this order, a
 * new folder's event precedes those of the folders and elements placed in it.
 */
#include "business_logic/stories/csv/import_data_helper.h"

#include "business_logic/external_models/element_idx.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/services/import_export/csv_import.h"
#include "business_logic/services/import_export/keepass_import.h"
#include "business_logic/services/import_export/xlsx_import.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace vornalis {

namespace {

// At most this many skipped rows are named in the failure text; the count covers them all.
constexpr int kNamedSkippedRows = 5;

// Used when no record was read, hence the wording that none could be imported. With 8 skipped rows
// the text has six lines: one giving the count 8, then five naming rows and their reasons. An
// empty list means the reader left out no row either, and gets its own sentence.
QString nothingToImportMessage(const QList<SkippedImportRow>& skipped)
{
    if (skipped.isEmpty()) {
        return QStringLiteral("The file holds no element to import");
    }
    QStringList lines{QStringLiteral("None of the %1 rows could be imported").arg(skipped.size())};
    for (qsizetype i = 0; i < skipped.size() && i < kNamedSkippedRows; ++i) {
        lines.append(QStringLiteral("row %1: %2").arg(skipped.at(i).row).arg(skipped.at(i).reason));
    }
    return lines.join(QStringLiteral("\n"));
}

// The one-time-password key of an imported text: an otpauth link, or a bare Base32 secret (kept
// as written: the generator reads Base32 leniently).
std::optional<TotpUrlDescriptor> importedTotp(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    if (trimmed.startsWith(QStringLiteral("otpauth://"), Qt::CaseInsensitive)) {
        const QUrl link(trimmed);
        // In an otpauth link the key type stands where a URL has its host, so a counter-based key
        // shows the host hotp and is refused, as is a link without a secret.
        if (!link.isValid() || link.host().compare(QStringLiteral("totp"), Qt::CaseInsensitive) != 0
            || !QUrlQuery(link).hasQueryItem(QStringLiteral("secret"))) {
            return std::nullopt;
        }
        try {
            // An exception here becomes "no key" instead of ending the import: one odd link must
            // not cost the user the remaining records, and its text is kept in the note.
            return TotpUrlDescriptor::fromValidatedUri(link);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    static const QRegularExpression base32(QStringLiteral("^[A-Za-z2-7= -]+$"));
    // The digits 0, 1, 8 and 9 are outside Base32, so a value such as 104829 is not taken for a
    // secret and goes to the note. Spaces, dashes and padding are accepted.
    if (base32.match(trimmed).hasMatch()) {
        return TotpUrlDescriptor::fromSecret(text);
    }
    return std::nullopt;
}

// The record's note, with a one-time-password value that is not a usable key kept at its end
// rather than lost.
std::optional<QString> noteWithUnreadTotp(const QString& note, const QString& totp, bool totpRead)
{
    QString out = note;
    // With the note "Bank" and the unread value 104829, the result is "Bank", a line break and
    // "TOTP: 104829"; an empty note gets no leading line break. A blank value adds nothing.
    if (!totpRead && !totp.trimmed().isEmpty()) {
        out += (out.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("TOTP: ") + totp;
    }
    return out.isEmpty() ? std::nullopt : std::optional<QString>(out);
}

} // namespace

ImportParseOutcome readImportRecords(const QByteArray& bytes, ImportType importType)
{
    // Only the text types go through decodeImportText; a workbook is a binary container, so its
    // reader takes the raw bytes. The JSON branch reports no skipped rows, hence its empty second
    // member.
    switch (importType) {
    case ImportType::xlsx:
        return parseXlsxWithReport(bytes);
    case ImportType::csv:
        return parseCSVWithReport(decodeImportText(bytes));
    case ImportType::keepass:
        return parseKeepassXMLWithReport(decodeImportText(bytes));
    case ImportType::json:
        return ImportParseOutcome{ExportStructure::fromJson(decodeImportText(bytes)), {}};
    }
    // Reached only for a value outside the cases above; the empty outcome then makes
    // importDataHelper throw NothingToImportException.
    return {};
}

ImportReport importDataHelper(const QByteArray& bytes, const std::function<void(VornalisEvent)>& addEvent,
                              const std::function<QList<FolderState>()>& getFolders,
                              const std::function<QString()>& nextElementID, ImportType importType)
{
    const ImportParseOutcome outcome = readImportRecords(bytes, importType);
    if (outcome.records.isEmpty()) {
        throw NothingToImportException(nothingToImportMessage(outcome.skipped));
    }

    // Folders first, in the order their paths first appear. A path is walked once, level by level,
    // each level found by its parent and name: the time taken grows with the path's length, not
    // with its square.
    using FolderKey = std::pair<QString, QString>; // parent identifier, name
    // Keyed by parent and name, not by a joined path, so a folder whose own name contains a slash
    // is not confused with two nested folders.
    QHash<FolderKey, QString> folderByParentAndName;
    for (const FolderState& existing : getFolders()) {
        if (!existing.id.contains(QLatin1Char('/'))) { // a shared vault's folder is never reused
            folderByParentAndName.insert(FolderKey{existing.parentID, existing.name},
                                         existing.id); // the last match wins
        }
    }
    QHash<QString, QString> folderIds; // a record's whole folder text -> its folder
    int foldersCutToDepth = 0;
    for (const CSVParseResult& record : outcome.records) {
        // Both record kinds have a folder member. The explicit reference return type avoids
        // copying the text on each visit, and the record outlives the reference.
        const QString& folder = std::visit([](const auto& r) -> const QString& { return r.folder; }, record);
        if (folder.isEmpty() || folderIds.contains(folder)) {
            continue;
        }
        // "/Banque", "Banque/" and "Banque//Comptes": an empty segment names no folder.
        QStringList segments = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // If the limit were 3, A/B/C/D/E would become A, B and one folder named C/D/E. The join
        // must come before the resize, which would otherwise drop D and E.
        if (segments.size() > kMaxImportedFolderDepth) {
            segments[kMaxImportedFolderDepth - 1] = segments.mid(kMaxImportedFolderDepth - 1).join(QLatin1Char('/'));
            segments.resize(kMaxImportedFolderDepth);
            ++foldersCutToDepth;
        }
        QString parent = kRootFolderId;
        for (const QString& segment : segments) {
            const FolderKey key{parent, segment};
            auto found = folderByParentAndName.constFind(key);
            if (found == folderByParentAndName.cend()) {
                const QString id = nextElementID();
                addEvent(FolderCreationEvent{.elId = id, .name = segment, .parentID = parent});
                // New folders join the existing ones in the map, so later paths share them: after
                // Bank/Cards, the path Bank/Loans creates only Loans. The iterator is taken again
                // from insert, since the failed search left it at the end.
                found = folderByParentAndName.insert(key, id);
            }
            parent = *found;
        }
        // A text made only of slashes has no segments, so the loop did not run and the record is
        // placed in the root folder.
        folderIds.insert(folder, parent);
    }

    // Then the elements, numbered by the first record equal to them.
    QHash<CSVParseResult, int> numbers;
    // Read once, so all accounts of one import carry the same date.
    const DateTime now = DateTime::now();
    for (qsizetype i = 0; i < outcome.records.size(); ++i) {
        const CSVParseResult& record = outcome.records.at(i);
        auto known = numbers.constFind(record);
        if (known == numbers.cend()) {
            // If records 2 and 5 are equal, both get number 2, from index 1 plus one. Each still
            // gets its own event and identifier; the number serves only in fallback names.
            known = numbers.insert(record, int(i) + 1);
        }
        const int number = *known;
        if (const auto* account = std::get_if<CSVParseResultInternetAccount>(&record)) {
            const std::optional<QString> firstUrl =
                account->urls.isEmpty() ? std::nullopt : std::optional<QString>(account->urls.first());
            const QString name =
                getNonEmptyName(account->name, firstUrl, QStringLiteral("Compte Internet %1").arg(number));
            // Computed before the event because it feeds two fields: a value that was read becomes
            // the key, and one that was not is appended to the note.
            const std::optional<TotpUrlDescriptor> totp = importedTotp(account->totp);
            addEvent(
                InternetAccountCreationEvent{.elId = nextElementID(),
                                             .name = name,
                                             .urls = account->urls,
                                             .login = account->login,
                                             .pwd = account->password,
                                             .note = noteWithUnreadTotp(account->note, account->totp, totp.has_value()),
                                             .totp = totp,
                                             .parentID = folderIds.value(account->folder, kRootFolderId),
                                             .date = now});
        } else {
            const auto& code = std::get<CSVParseResultSecureCode>(record);
            // The numbering runs over both kinds of record, so a nameless code that comes third,
            // after two accounts, is called "Code 3".
            const QString name = code.name.isEmpty() ? QStringLiteral("Code %1").arg(number) : code.name;
            addEvent(SecureCodeCreationEvent{.elId = nextElementID(),
                                             .name = name,
                                             .code = code.code,
                                             .parentID = folderIds.value(code.folder, kRootFolderId),
                                             .note = code.note.isEmpty() ? std::nullopt
                                                                         : std::optional<QString>(code.note)});
        }
    }
    // Each record gave exactly one element event, so the number of records is the number of
    // elements made; folders are not counted.
    return ImportReport{int(outcome.records.size()), outcome.skipped, foldersCutToDepth};
}

ImportReport ImportDataRoutine::importDataHelper(const QByteArray& bytes,
                                                 const std::function<void(VornalisEvent)>& addEvent,
                                                 const std::function<QList<FolderState>()>& folders,
                                                 const std::function<QString()>& nextElementId, ImportType importType)
{
    // The namespace qualifier is needed: unqualified, the name would find this member function and
    // call itself without end.
    return vornalis::importDataHelper(bytes, addEvent, folders, nextElementId, importType);
}

} // namespace vornalis
