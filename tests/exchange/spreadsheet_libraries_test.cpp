// The spreadsheet libraries are loaded on first use: a library that is missing, or that lacks a
// function, is a clear import or export failure rather than a crash on a null function.
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/services/import_export/import_records.h"
#include "business_logic/services/import_export/spreadsheet_libraries.h"

#include <gtest/gtest.h>

namespace vornalis {
namespace {

// A library that does not exist, and one that exists without the functions asked for.
struct UnusableLibrary {
    const char* soname;
    const char* explanation; // what the failure's message names
};
const UnusableLibrary kUnusableLibraries[] = {
    {"libvornalis-absent.so.1", "libvornalis-absent.so.1"},
    {"libz.so.1", "libz.so.1 has no function "},
};

TEST(SpreadsheetLibraries, AnUnusableReaderLibraryFailsTheImportWithItsReason)
{
    for (const UnusableLibrary& library : kUnusableLibraries) {
        SCOPED_TRACE(library.soname);
        try {
            internal::loadZipFunctions(library.soname);
            ADD_FAILURE() << "no failure";
        } catch (const ImportFileError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("The spreadsheet reader could not be loaded: ")));
            EXPECT_TRUE(e.message().contains(QLatin1String(library.explanation))) << e.message().toStdString();
        }
    }
}

TEST(SpreadsheetLibraries, AnUnusableWriterLibraryFailsTheExportWithItsReason)
{
    for (const UnusableLibrary& library : kUnusableLibraries) {
        SCOPED_TRACE(library.soname);
        try {
            internal::loadXlsxWriterFunctions(library.soname);
            ADD_FAILURE() << "no failure";
        } catch (const ExportWriteError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("The spreadsheet writer could not be loaded: ")));
            EXPECT_TRUE(message.contains(QLatin1String(library.explanation))) << e.what();
        }
    }
}

} // namespace
} // namespace vornalis
