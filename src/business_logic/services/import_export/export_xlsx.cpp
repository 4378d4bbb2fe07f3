// The spreadsheet export, written by libxlsxwriter into an in-memory file so that no clear-text
// copy of the vault reaches the disk: the workbook goes to a memfd, and the library's own scratch
// files go to the RAM-backed /dev/shm where the system has one.
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/services/import_export/spreadsheet_libraries.h"

#include <QFileInfo>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace vornalis {

namespace {

// Longer texts do not fit in a spreadsheet cell; the library refuses them.
constexpr qsizetype kMaxCellLength = 32767;
// The widest column a spreadsheet program accepts, in characters.
constexpr double kMaxColumnWidth = 255;

// Owns an anonymous file that lives in memory as long as something holds it open. Copying is
// deleted because two owners would close the same descriptor twice.
class MemoryFile {
public:
    MemoryFile() : m_fd(memfd_create("vornalis-export", MFD_CLOEXEC))
    {
        // When the constructor throws, the destructor does not run, so close() is never given a
        // negative descriptor.
        if (m_fd < 0) {
            throw ExportWriteError(QStringLiteral("No in-memory file could be made for the spreadsheet"));
        }
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Lets a library that accepts only a file name open the same memory. The path is valid only in
    // this process and while this object lives.
    QByteArray path() const { return QByteArray("/proc/self/fd/") + QByteArray::number(m_fd); }

    // Seeks to the end to learn the size, then rewinds, so it must run after the writer has
    // finished with the file.
    QByteArray readAll() const
    {
        const off_t size = ::lseek(m_fd, 0, SEEK_END);
        if (size < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
            throw ExportWriteError(QStringLiteral("The spreadsheet could not be read back"));
        }
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        qsizetype done = 0;
        // One read may deliver less than asked for, hence the loop. The buffer starts
        // uninitialised, so an error or an early end throws instead of returning bytes that were
        // never filled.
        while (done < bytes.size()) {
            const ssize_t n = ::read(m_fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0) {
                throw ExportWriteError(QStringLiteral("The spreadsheet could not be read back"));
            }
            done += n;
        }
        return bytes;
    }

private:
    int m_fd;
};

// Frees the workbook when generateXlsx leaves by an exception. Closing also writes the file, and
// its result is dropped here because another error is already on its way.
struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const
    {
        if (workbook != nullptr) {
            xlsxWriterLibrary().workbook_close(workbook);
        }
    }
};

void check(lxw_error error, const char* what)
{
    if (error != LXW_NO_ERROR) {
        throw ExportWriteError(
            QStringLiteral("The spreadsheet could not be written (%1): %2")
                .arg(QLatin1String(what), QString::fromUtf8(xlsxWriterLibrary().lxw_strerror(error))));
    }
}

// The longest line of a text, in characters.
qsizetype longestLine(const QString& text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    // The "<=" lets the part after a final line feed, and an empty text, count as a line of length
    // 0. For "ab\ncdef" the lines measure 2 and 4, then start becomes 8, past the size of 7, and
    // the loop ends. Lengths are UTF-16 units, so a character outside the basic plane counts as
    // two.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

} // namespace

QByteArray generateXlsx(const QList<ExportStructure>& list)
{
    const XlsxWriterFunctions& xlsx = xlsxWriterLibrary();
    // Declared before the workbook so that it is destroyed after it: closing the workbook still
    // writes to this file's path.
    MemoryFile output;
    const QByteArray outputPath = output.path();
    lxw_workbook_options options{};
    QByteArray scratch = QByteArrayLiteral("/dev/shm");
    const QFileInfo shm(QString::fromLatin1(scratch));
    // If the directory is missing or not writable, tmpdir stays null and the library uses its
    // default place for temporary files.
    if (shm.isDir() && shm.isWritable()) {
        options.tmpdir = scratch.data();
    }
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(xlsx.workbook_new_opt(outputPath.constData(), &options));
    if (!workbook) {
        throw ExportWriteError(QStringLiteral("The spreadsheet could not be created"));
    }
    // The sheet and both formats belong to the workbook and are freed with it, so none of them may
    // be used after the close.
    lxw_worksheet* sheet = xlsx.workbook_add_worksheet(workbook.get(), "Vornalis");
    lxw_format* bold = xlsx.workbook_add_format(workbook.get());
    lxw_format* wrapped = xlsx.workbook_add_format(workbook.get());
    if (sheet == nullptr || bold == nullptr || wrapped == nullptr) {
        throw ExportWriteError(QStringLiteral("The spreadsheet could not be created"));
    }
    xlsx.format_set_bold(bold);
    xlsx.format_set_text_wrap(wrapped);

    const std::array<const char*, 6> header{"folder", "name", "username", "password", "urls", "note"};
    // Widths begin with the header labels, so a column of empty cells still fits its title.
    std::array<qsizetype, 6> widths{};
    for (lxw_col_t column = 0; column < header.size(); ++column) {
        check(xlsx.worksheet_write_string(sheet, 0, column, header[column], bold), "header");
        widths[column] = qsizetype(qstrlen(header[column]));
    }
    lxw_row_t row = 1;
    for (const ExportStructure& record : list) {
        // The order must match the header array. The null in fifth place stands for the URLs,
        // which are a list in the record and are joined below, one per line.
        const std::array<const QString*, 6> cells{&record.folder,   &record.name, &record.username,
                                                  &record.password, nullptr,      &record.note};
        const QString urls = record.urls.join(QLatin1Char('\n'));
        for (lxw_col_t column = 0; column < cells.size(); ++column) {
            const QString& text = cells[column] != nullptr ? *cells[column] : urls;
            // Tested before the library is called, so that the message can name the column and the
            // record, with the name cut to 80 characters.
            if (text.size() > kMaxCellLength) {
                throw ExportWriteError(QStringLiteral("The %1 of \"%2\" is longer than a spreadsheet cell can hold")
                                           .arg(QLatin1String(header[column]), record.name.left(80)));
            }
            widths[column] = std::max(widths[column], longestLine(text));
            const QByteArray utf8 = text.toUtf8();
            // Written as a string cell, a text starting with "=" stays text, so the formula escape
            // of the CSV is not needed here.
            check(xlsx.worksheet_write_string(sheet, row, column, utf8.constData(), wrapped), "cell");
        }
        ++row;
    }
    // Widths can only be set now, when every cell has been measured. Two characters are added as
    // room: a longest line of 20 gives 22, and one of 300 is held at 255.
    for (lxw_col_t column = 0; column < header.size(); ++column) {
        const double width = std::min(kMaxColumnWidth, double(widths[column]) + 2);
        check(xlsx.worksheet_set_column(sheet, column, column, width, nullptr), "column width");
    }
    // release() takes the workbook from its owner first, otherwise it would be closed a second
    // time on return. The file is complete only after this close, so its error is checked before
    // the bytes are read back.
    const lxw_error closed = xlsx.workbook_close(workbook.release());
    check(closed, "file");
    return output.readAll();
}

} // namespace vornalis
