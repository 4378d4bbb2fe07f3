/*
 * Prepares password records for a PDF export and passes them to whichever writer is installed.
 * generatePdf takes the writer, formats today's date, shortens the URLs and has the writer run
 * through runOnWorker. MaxLineLengths measures the longest text of each column and turns it into a
 * choice between content-sized and flexible width. The installed writer is the only state shared
 * between calls.
 */
#include "business_logic/services/import_export/export_pdf.h"

#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/safe_uri.h"

#include <QUrl>

#include <algorithm>
#include <mutex>

namespace vornalis {

namespace {

int codePoints(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one belongs to a character already counted, so an
        // emoji of two UTF-16 units counts once; an unpaired surrogate still counts as one.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++count;
        }
    }
    return count;
}

int longestLineCodePoints(const QString& text)
{
    int longest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        longest = std::max(longest, codePoints(line));
    }
    return longest;
}

// Guards the g_writer pointer only; a writer's own work runs outside this lock.
std::mutex g_writerMutex;
std::shared_ptr<const PdfExportWriter> g_writer;

} // namespace

MaxLineLengths MaxLineLengths::from(const QList<ExportStructure>& list)
{
    MaxLineLengths out;
    // The indexes are the column order: folder, name, username, password, URLs, note.
    // toColumnWidths relies on the password being at 3.
    auto& l = out.lengths;
    for (const ExportStructure& record : list) {
        l[0] = std::max(l[0], codePoints(record.folder));
        l[1] = std::max(l[1], codePoints(record.name));
        l[2] = std::max(l[2], codePoints(record.username));
        l[3] = std::max(l[3], codePoints(record.password));
        // URLs are measured one by one, so the column needs room for the longest of them, not for
        // their sum.
        for (const QString& url : record.urls) {
            l[4] = std::max(l[4], codePoints(url));
        }
        l[5] = std::max(l[5], longestLineCodePoints(record.note));
    }
    return out;
}

std::array<PdfColumnWidth, kPdfColumnCount> MaxLineLengths::toColumnWidths() const
{
    constexpr int kPasswordColumn = 3;
    std::array<PdfColumnWidth, kPdfColumnCount> widths{};
    for (int column = 0; column < kPdfColumnCount; ++column) {
        // The limit is inclusive: a 50-character password keeps its column at content width and 51
        // makes it flexible; elsewhere the change comes between 30 and 31.
        const int limit = column == kPasswordColumn ? 50 : 30;
        widths[column] = lengths[column] <= limit ? PdfColumnWidth::content : PdfColumnWidth::flexible;
    }
    return widths;
}

QList<ExportStructure> withUrlOrigins(QList<ExportStructure> list)
{
    for (ExportStructure& record : list) {
        for (QString& url : record.urls) {
            // Strict mode rejects malformed text instead of repairing it, and whatever fails the
            // test below stays in the record unchanged.
            const QUrl parsed(url, QUrl::StrictMode);
            // A text without scheme or host would have no origin worth showing.
            if (parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty()) {
                url = getSafeOrigin(parsed);
            }
        }
    }
    return list;
}

std::shared_ptr<const PdfExportWriter> PdfExportWriter::installed()
{
    std::lock_guard lock(g_writerMutex);
    return g_writer;
}

void PdfExportWriter::install(std::shared_ptr<const PdfExportWriter> writer)
{
    std::lock_guard lock(g_writerMutex);
    g_writer = std::move(writer);
}

QCoro::Task<QByteArray> generatePdf(QList<ExportStructure> list)
{
    // This share keeps the writer alive until the export ends, even if install() replaces it
    // meanwhile.
    std::shared_ptr<const PdfExportWriter> writer = PdfExportWriter::installed();
    if (!writer) {
        throw ExportWriteError(QStringLiteral("No PDF writer is installed"));
    }
    const DateTime::Fields today = DateTime::now().fields();
    // Zero-padded to fixed widths: 5 March 2024 becomes 2024/03/05.
    const QString date = QStringLiteral("%1/%2/%3")
                             .arg(today.year, 4, 10, QLatin1Char('0'))
                             .arg(today.month, 2, 10, QLatin1Char('0'))
                             .arg(today.day, 2, 10, QLatin1Char('0'));
    const QList<ExportStructure> records = withUrlOrigins(std::move(list));
    // The lambda holds its own copies of the writer pointer, records and date, so it refers to
    // nothing in this coroutine's frame.
    auto writing = runOnWorker([writer, records, date] { return writer->write(records, date); });
    co_return co_await std::move(writing);
}

} // namespace vornalis
