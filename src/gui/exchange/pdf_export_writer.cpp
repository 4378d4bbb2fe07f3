/*
 * Lays the exported records out as a table and draws it into an in-memory PDF. The work runs in
 * passes that depend on one another: the fonts are measured against the PDF device, the column
 * widths come from those measurements, the texts are wrapped into lines, the rows are cut into
 * page-sized pieces, and only then is anything painted. Cutting before painting is what lets each
 * footer name the total page count. Lengths are in points, and the painter's origin is the corner
 * inside the page margins.
 */
#include "gui/exchange/pdf_export_writer.h"
#include "gui/exchange/exchange.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace vornalis {

namespace {

constexpr double kPageWidth = 841.8897637795275; // A4 landscape, in points
constexpr double kPageHeight = 595.275590551181;
constexpr double kMargin = 30;
constexpr double kPadding = 5;
constexpr double kFontSize = 8;
constexpr double kBorder = 1;
// A flexible column never gets narrower than this, even when the content columns crowd it.
constexpr double kMinFlexibleWidth = 60;
// Index of the password in both kHeader and cellsOf; it selects the monospaced font, so a change
// of column order must be made in the three places together.
constexpr int kPasswordColumn = 3;

// The order must match that of cellsOf, because headers, cells, widths and column kinds are paired
// by index alone.
const std::array<QString, kPdfColumnCount> kHeader{QStringLiteral("Folder"),   QStringLiteral("Name"),
                                                   QStringLiteral("Username"), QStringLiteral("Password"),
                                                   QStringLiteral("Urls"),     QStringLiteral("Note")};

struct CellFonts {
    QFont font;
    QFontMetricsF metrics;
};

// The metrics are taken for `device`, not for the screen, so that the widths measured here are
// those the text has when it is painted on the PDF.
CellFonts makeFont(const QString& family, QFont::StyleHint hint, bool bold, QPaintDevice* device)
{
    QFont font(family);
    font.setStyleHint(hint);
    font.setPointSizeF(kFontSize);
    font.setBold(bold);
    // Ligatures would turn "fi" into one glyph: a text copied from the document, a password
    // above all, must be the text that was exported.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return CellFonts{font, QFontMetricsF(font, device)};
}

// The lines of a cell's text within `width`: its own lines, each wrapped at word boundaries (or
// anywhere, for a word wider than the cell). `fits`: the column was measured to hold every line.
QStringList wrapLines(const QString& text, const CellFonts& fonts, double width, bool fits)
{
    QStringList lines;
    for (const QStringView paragraph : QStringView(text).split(QLatin1Char('\n'))) {
        QString line = paragraph.toString();
        // A text with Windows line ends is split at the line feed only, which leaves a carriage
        // return at the end of each line.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        // An empty line has no width and is kept as an empty entry, so blank lines in a note
        // survive. With `fits` the comparison is skipped altogether, and rounding cannot wrap a
        // line that set the column's width.
        if (fits || fonts.metrics.horizontalAdvance(line) <= width) {
            lines.append(line);
            continue;
        }
        QTextLayout layout(line, fonts.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine answers an invalid line once the text is used up. The width must be set on
        // each line before its start and length are read, since it decides where the line breaks.
        for (QTextLine textLine = layout.createLine(); textLine.isValid(); textLine = layout.createLine()) {
            textLine.setLineWidth(width);
            lines.append(line.mid(textLine.textStart(), textLine.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

// Counts explicit line breaks only; the result is the width at which none of the text's own lines
// would need wrapping.
double widestLine(const QString& text, const CellFonts& fonts)
{
    double widest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        widest = std::max(widest, fonts.metrics.horizontalAdvance(line.toString()));
    }
    return widest;
}

struct TableRow {
    std::array<QStringList, kPdfColumnCount> lines;
    bool header = false;
    int lineCount() const
    {
        // Starts at 1, so a row whose cells hold nothing still takes one line of height and still
        // yields a piece when the rows are divided into pages.
        qsizetype count = 1;
        for (const QStringList& cell : lines) {
            count = std::max(count, cell.size());
        }
        return int(count);
    }
};

// The part of a row drawn on one page: lines [firstLine, firstLine + lineCount).
struct RowPiece {
    int row = 0;
    int firstLine = 0;
    int lineCount = 0;
};

// One record as cells, in the order of kHeader. The addresses are joined with line feeds, which
// wrapLines and widestLine split again, so each address starts on a line of its own.
std::array<QString, kPdfColumnCount> cellsOf(const ExportStructure& record)
{
    return {record.folder, record.name, record.username, record.password, record.urls.join(QLatin1Char('\n')),
            record.note};
}

} // namespace

QByteArray QtPdfExportWriter::write(const QList<ExportStructure>& records, const QString& date) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // one unit is one point
    writer.setCreator(QStringLiteral("Vornalis"));
    // The size is given upright, short side first; the landscape orientation turns it, which makes
    // the page kPageWidth wide. The margins move the painter's origin, so the drawing below starts
    // at 0 and not at kMargin.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageHeight, kPageWidth), QPageSize::Point),
                                     QPageLayout::Landscape, QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                     QPageLayout::Point));

    // Made after the resolution is set, because the metrics depend on it: at 72 dots per inch they
    // come out in points, like the page measures.
    const CellFonts regular = makeFont(QStringLiteral("Helvetica"), QFont::SansSerif, false, &writer);
    const CellFonts bold = makeFont(QStringLiteral("Helvetica"), QFont::SansSerif, true, &writer);
    const CellFonts mono = makeFont(QStringLiteral("Courier"), QFont::TypeWriter, false, &writer);
    // Answers a reference to one of the three fonts above, never a copy; the drawing loop compares
    // these addresses to see whether the font changes.
    const auto fontOf = [&](int column, bool header) -> const CellFonts& {
        if (header) {
            return bold;
        }
        return column == kPasswordColumn ? mono : regular;
    };
    // The tallest of the three fonts sets one height for all, so that line n of a monospaced
    // password stands level with line n of its neighbours.
    const double lineHeight =
        std::max({regular.metrics.lineSpacing(), bold.metrics.lineSpacing(), mono.metrics.lineSpacing()});
    const double contentWidth = kPageWidth - 2 * kMargin;
    const double contentHeight = kPageHeight - 2 * kMargin;

    // Column widths: short columns as wide as their widest line, long ones share what remains.
    const auto kinds = MaxLineLengths::from(records).toColumnWidths();
    std::array<double, kPdfColumnCount> widths{};
    for (int column = 0; column < kPdfColumnCount; ++column) {
        // The header text is the least width of a content column; a flexible column's value is
        // replaced further down.
        widths[column] = bold.metrics.horizontalAdvance(kHeader[column]);
    }
    for (const ExportStructure& record : records) {
        const auto cells = cellsOf(record);
        for (int column = 0; column < kPdfColumnCount; ++column) {
            if (kinds[column] == PdfColumnWidth::content) {
                widths[column] = std::max(widths[column], widestLine(cells[column], fontOf(column, false)));
            }
        }
    }
    double fixedTotal = 0;
    int flexibleCount = 0;
    for (int column = 0; column < kPdfColumnCount; ++column) {
        if (kinds[column] == PdfColumnWidth::content) {
            widths[column] += 2 * kPadding + 1; // the last point keeps a measured line from wrapping
            fixedTotal += widths[column];
        } else {
            ++flexibleCount;
        }
    }
    // Stays at the minimum when the content columns have to shrink; otherwise the flexible columns
    // share the rest of the page.
    double flexibleWidth = kMinFlexibleWidth;
    // What the content columns may take once each flexible column has its minimum. With two
    // flexible columns this is 781.89 - 120 = 661.89 points.
    const double room = contentWidth - flexibleCount * kMinFlexibleWidth;
    const bool shrunk = fixedTotal > room;
    if (shrunk) {
        // Too wide for the page: the content columns shrink alike and their texts wrap.
        for (int column = 0; column < kPdfColumnCount; ++column) {
            if (kinds[column] == PdfColumnWidth::content) {
                // With 661.89 points of room and content columns totalling 800, the factor is
                // about 0.827 and a column of 200 points becomes about 165. Together with the
                // flexible minimums the table then fills the content width exactly.
                widths[column] *= room / fixedTotal;
            }
        }
    } else if (flexibleCount > 0) {
        // Never below the minimum, since fixedTotal is at most `room` here: with 400 points taken
        // and two flexible columns, each gets (781.89 - 400) / 2, about 191. Without a flexible
        // column the table may end short of the right margin.
        flexibleWidth = (contentWidth - fixedTotal) / flexibleCount;
    }
    for (int column = 0; column < kPdfColumnCount; ++column) {
        if (kinds[column] == PdfColumnWidth::flexible) {
            widths[column] = flexibleWidth;
        }
    }

    // Rows, then their pieces page by page.
    std::vector<TableRow> rows;
    rows.reserve(size_t(records.size()) + 1);
    const auto addRow = [&](const std::array<QString, kPdfColumnCount>& cells, bool header) {
        TableRow row;
        row.header = header;
        for (int column = 0; column < kPdfColumnCount; ++column) {
            // Body cells of a content column were measured into its width; header cells were too.
            const bool fits = !shrunk && (header || kinds[column] == PdfColumnWidth::content);
            row.lines[column] = wrapLines(cells[column], fontOf(column, header), widths[column] - 2 * kPadding, fits);
        }
        rows.push_back(std::move(row));
    };
    // The header is row 0, so even an empty export has a row to draw. It is placed once and not
    // repeated on later pages.
    addRow(kHeader, true);
    for (const ExportStructure& record : records) {
        addRow(cellsOf(record), false);
    }
    // One line with padding above and below is held back at the foot of each page, so that the
    // table does not run into the footer.
    const double footerHeight = lineHeight + 2 * kPadding;
    const double bodyHeight = contentHeight - footerHeight;
    // How many lines a single row can show on an empty page, after its own padding. A line height
    // of 10 would give a body of 515.28 points and int(505.28 / 10) = 50 lines.
    const int linesPerPage = std::max(1, int((bodyHeight - 2 * kPadding) / lineHeight));
    std::vector<std::vector<RowPiece>> pages(1);
    double used = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        int firstLine = 0;
        const int lineCount = rows[size_t(r)].lineCount();
        while (firstLine < lineCount) {
            // Lines that still fit under what the page already holds, counting the padding of the
            // new piece. It can be zero or negative on a full page, which the test below turns
            // into a page break.
            const int fitting = int((bodyHeight - used - 2 * kPadding) / lineHeight);
            const int remaining = lineCount - firstLine;
            // A row goes whole to the next page unless it is taller than a page.
            if (fitting < std::min(remaining, linesPerPage) && !pages.back().empty()) {
                pages.emplace_back();
                used = 0;
                continue;
            }
            // At least one line is taken, so the loop advances even if nothing seems to fit on an
            // empty page.
            const int take = std::min(remaining, std::max(1, fitting));
            pages.back().push_back(RowPiece{r, firstLine, take});
            // Each piece carries its own padding, also when it continues a row from the page
            // before; the drawing loop computes the height in the same way and must stay in step.
            used += take * lineHeight + 2 * kPadding;
            firstLine += take;
        }
    }

    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, kBorder));
    double tableWidth = 0;
    for (const double width : widths) {
        tableWidth += width;
    }
    const int pageCount = int(pages.size());
    for (int page = 0; page < pageCount; ++page) {
        // Starting the painter already opens the first page, so a new one is asked for only from
        // the second on.
        if (page > 0) {
            writer.newPage();
        }
        // The borders: a line above every row and below the last, and the column rules.
        QList<QLineF> rules;
        // Reset for each page because the footer of the page before has left the regular font set.
        const CellFonts* current = nullptr;
        double y = 0;
        for (const RowPiece& piece : pages[size_t(page)]) {
            const TableRow& row = rows[size_t(piece.row)];
            const double height = piece.lineCount * lineHeight + 2 * kPadding;
            rules.append(QLineF(0, y, tableWidth, y));
            double x = 0;
            for (int column = 0; column < kPdfColumnCount; ++column) {
                const CellFonts& fonts = fontOf(column, row.header);
                if (current != &fonts) {
                    painter.setFont(fonts.font);
                    current = &fonts;
                }
                const QStringList& lines = row.lines[column];
                // Cells of one row differ in their number of lines; a shorter one simply stops,
                // and draws nothing on a page that only continues its taller neighbour.
                const int last = std::min(int(lines.size()), piece.firstLine + piece.lineCount);
                for (int line = piece.firstLine; line < last; ++line) {
                    if (!lines.at(line).isEmpty()) {
                        // drawText places the baseline, hence the ascent. The line number counts
                        // from the start of the piece, so a continued row begins at the top of its
                        // new page.
                        painter.drawText(
                            QPointF(x + kPadding,
                                    y + kPadding + fonts.metrics.ascent() + (line - piece.firstLine) * lineHeight),
                            lines.at(line));
                    }
                }
                x += widths[column];
            }
            y += height;
        }
        rules.append(QLineF(0, y, tableWidth, y));
        double x = 0;
        rules.append(QLineF(x, 0, x, y));
        for (const double width : widths) {
            x += width;
            rules.append(QLineF(x, 0, x, y));
        }
        painter.drawLines(rules);
        painter.setFont(regular.font);
        const QString footer = QStringLiteral("%1/%2 - Vornalis - %3").arg(page + 1).arg(pageCount).arg(date);
        painter.drawText(QPointF(kPadding, contentHeight - kPadding - regular.metrics.descent()), footer);
    }
    // Ending the painter finishes the document in the buffer; the bytes are complete only after
    // this.
    painter.end();
    return bytes;
}

// The installed writer can serve repeated exports, as write keeps its working data in local
// variables.
void installQtPdfExportWriter() { PdfExportWriter::install(std::make_shared<QtPdfExportWriter>()); }

} // namespace vornalis
