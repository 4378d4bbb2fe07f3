// The spreadsheet libraries (libzip to read a workbook, libxlsxwriter to write one) are loaded the
// first time a spreadsheet is read or written, not at start: both pull in OpenSSL's libcrypto, more
// than a megabyte resident in a process that most often never touches a spreadsheet. Their headers
// still give the types and the signatures; the functions are reached through the tables below.
#pragma once

#include <QString>

#include <xlsxwriter.h>
#include <zip.h>

namespace vornalis {

// One function after another, as many on a line as fit.
// clang-format off
#define VORNALIS_ZIP_FUNCTIONS(X)                                                                                    \
    X(zip_error_init) X(zip_error_fini) X(zip_error_strerror) X(zip_source_buffer_create) X(zip_source_free)        \
    X(zip_open_from_source) X(zip_discard) X(zip_strerror) X(zip_stat_init) X(zip_stat) X(zip_fopen) X(zip_fread)  \
    X(zip_fclose)

#define VORNALIS_XLSXWRITER_FUNCTIONS(X)                                                                             \
    X(workbook_new_opt) X(workbook_add_worksheet) X(workbook_add_format) X(workbook_close) X(format_set_bold)       \
    X(format_set_text_wrap) X(worksheet_write_string) X(worksheet_set_column) X(lxw_strerror)
// clang-format on

#define VORNALIS_DECLARE_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;

// The libzip functions the spreadsheet import calls, named as in the library.
struct ZipFunctions {
    VORNALIS_ZIP_FUNCTIONS(VORNALIS_DECLARE_LIBRARY_FUNCTION)
};

// The libxlsxwriter functions the spreadsheet export calls, named as in the library.
struct XlsxWriterFunctions {
    VORNALIS_XLSXWRITER_FUNCTIONS(VORNALIS_DECLARE_LIBRARY_FUNCTION)
};

#undef VORNALIS_DECLARE_LIBRARY_FUNCTION

// libzip, loaded on the first call and kept for the life of the process. Throws ImportFileError
// when it cannot be loaded (and tries again on the next call).
const ZipFunctions& zipLibrary();

// libxlsxwriter, loaded on the first call and kept for the life of the process. Throws
// ExportWriteError when it cannot be loaded (and tries again on the next call).
const XlsxWriterFunctions& xlsxWriterLibrary();

namespace internal {

// The functions of the libraries by these names, loaded now. Throw ImportFileError, or
// ExportWriteError, naming the library and what is missing when one cannot be loaded. A library
// once opened is never closed.
ZipFunctions loadZipFunctions(const char* soname);
XlsxWriterFunctions loadXlsxWriterFunctions(const char* soname);

} // namespace internal

} // namespace vornalis
