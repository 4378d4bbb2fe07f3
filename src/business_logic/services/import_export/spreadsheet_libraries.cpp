#include "business_logic/services/import_export/spreadsheet_libraries.h"

#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/services/import_export/import_records.h"

#include <dlfcn.h>

#include <optional>

namespace vornalis {

namespace {

// The names the system's packages give the libraries this program was built against.
constexpr const char* kZipLibrary = "libzip.so.4";
constexpr const char* kXlsxWriterLibrary = "libxlsxwriter.so.4";

// An opened library, or why it could not be opened.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname)
        : m_soname(QString::fromLatin1(soname)), m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr) {
            m_failure = reason();
        }
    }

    // Sets `function` to the library's function `name`, once every earlier one was found.
    template <typename Function>
    void bind(Function& function, const char* name)
    {
        if (m_failure) {
            return;
        }
        dlerror();
        void* symbol = dlsym(m_handle, name);
        if (symbol == nullptr) {
            m_failure = QStringLiteral("%1 has no function %2").arg(m_soname, QLatin1String(name));
            return;
        }
        function = reinterpret_cast<Function>(symbol);
    }

    const std::optional<QString>& failure() const { return m_failure; }

private:
    QString reason() const
    {
        const char* error = dlerror();
        return error != nullptr ? QString::fromLocal8Bit(error) : m_soname + QStringLiteral(" could not be loaded");
    }

    QString m_soname;
    void* m_handle;
    std::optional<QString> m_failure;
};

} // namespace

namespace internal {

// The functions `bindAll` asks `library` for, or the failure `Failure` saying which of the
// spreadsheet libraries (`role`) could not be loaded and why.
template <typename Failure, typename Functions, typename BindAll>
Functions loadFunctions(const char* soname, const char* role, BindAll bindAll)
{
    SharedLibrary library(soname);
    Functions functions;
    bindAll(library, functions);
    if (library.failure()) {
        throw Failure(
            QStringLiteral("The spreadsheet %1 could not be loaded: %2").arg(QLatin1String(role), *library.failure()));
    }
    return functions;
}

#define VORNALIS_BIND_LIBRARY_FUNCTION(name) library.bind(functions.name, #name);

ZipFunctions loadZipFunctions(const char* soname)
{
    return loadFunctions<ImportFileError, ZipFunctions>(
        soname, "reader",
        [](SharedLibrary& library, ZipFunctions& functions) { VORNALIS_ZIP_FUNCTIONS(VORNALIS_BIND_LIBRARY_FUNCTION) });
}

XlsxWriterFunctions loadXlsxWriterFunctions(const char* soname)
{
    return loadFunctions<ExportWriteError, XlsxWriterFunctions>(
        soname, "writer", [](SharedLibrary& library, XlsxWriterFunctions& functions) {
            VORNALIS_XLSXWRITER_FUNCTIONS(VORNALIS_BIND_LIBRARY_FUNCTION)
        });
}

#undef VORNALIS_BIND_LIBRARY_FUNCTION

} // namespace internal

// A static local is set once even when several workers ask at the same time, and is tried again
// after a throw.
const ZipFunctions& zipLibrary()
{
    static const ZipFunctions functions = internal::loadZipFunctions(kZipLibrary);
    return functions;
}

const XlsxWriterFunctions& xlsxWriterLibrary()
{
    static const XlsxWriterFunctions functions = internal::loadXlsxWriterFunctions(kXlsxWriterLibrary);
    return functions;
}

} // namespace vornalis
