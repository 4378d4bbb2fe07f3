/*
 * Moves vault content out to a file and back in, through two coroutine stories that both run under
 * runStory. Each turns the current vault into a VaultExchange, so personal and professional
 * orchestrators are reached through one interface. Export goes from the permission to the format,
 * the optional proof of identity, the built bytes, the save dialog and the write; import goes from
 * the picker to the read, the saved change and the offer to delete the source file. Reading,
 * writing and most formatting happen on a worker, while dialogs and callbacks stay in the story
 * bodies.
 */
#include "business_logic/stories/csv/exchange_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/cryptography/run_on_worker.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/import_export/export_pdf.h"
#include "business_logic/stories/story_frame.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QFile>

#include <stdexcept>

namespace vornalis {

namespace {

// What the stories need of the open vault, whatever its kind.
class VaultExchange {
public:
    virtual ~VaultExchange() = default;
    // Whether the vault lets its user export (always true for a personal vault).
    virtual bool allowedToExport() const = 0;
    // Takes no file format: the same structures feed every format, and exportFileBytes picks the
    // writer later.
    virtual QList<ExportStructure> generateExport() const = 0;
    // Bytes and report pointer come by value, so the coroutine frame owns them while suspended.
    // The caller keeps its own share of the report and reads it once the task has finished.
    virtual QCoro::Task<ChangeFate> importDataFromFile(QByteArray bytes, ImportType importType,
                                                       std::shared_ptr<ImportReport> imported) = 0;
};

class PersoVaultExchange final : public VaultExchange {
public:
    explicit PersoVaultExchange(std::shared_ptr<PersoVaultOrchestrator> vault) : m_vault(std::move(vault)) {}
    bool allowedToExport() const override { return true; }
    QList<ExportStructure> generateExport() const override { return m_vault->generateExport(); }
    QCoro::Task<ChangeFate> importDataFromFile(QByteArray bytes, ImportType importType,
                                               std::shared_ptr<ImportReport> imported) override
    {
        auto vault = m_vault; // kept alive across the wait
        auto importing = vault->importDataFromFile(std::move(bytes), importType, std::move(imported));
        co_return co_await std::move(importing);
    }

private:
    std::shared_ptr<PersoVaultOrchestrator> m_vault;
};

class ProVaultExchange final : public VaultExchange {
public:
    explicit ProVaultExchange(std::shared_ptr<ProVaultOrchestrator> vault) : m_vault(std::move(vault)) {}
    bool allowedToExport() const override { return m_vault->allowedToExport(); }
    QList<ExportStructure> generateExport() const override { return m_vault->generateExport(); }
    QCoro::Task<ChangeFate> importDataFromFile(QByteArray bytes, ImportType importType,
                                               std::shared_ptr<ImportReport> imported) override
    {
        // Copied into the coroutine frame before the first suspension, so the orchestrator stays
        // alive even if this exchange is destroyed while the import waits.
        auto vault = m_vault;
        auto importing = vault->importDataFromFile(std::move(bytes), importType, std::move(imported));
        co_return co_await std::move(importing);
    }

private:
    std::shared_ptr<ProVaultOrchestrator> m_vault;
};

// Invoking an empty std::function throws std::bad_function_call, so a callback that was not given
// is skipped here instead of turning into a failure of the story.
void call(const std::function<void()>& callback)
{
    if (callback) {
        callback();
    }
}

// The exchange of the current vault. No current vault, or one that is not registered, is a
// programming error.
std::shared_ptr<VaultExchange> currentVaultExchange()
{
    const std::optional<CurrentVault> vault = appStateServices().currentVault();
    if (!vault) {
        throw std::logic_error("There is no current vault");
    }
    // The flag decides which lookup the index is given to. The wrapper holds a share of the
    // orchestrator it found, so a story that keeps its exchange stays with that vault even if
    // another becomes current during a wait.
    if (vault->isPro) {
        return std::make_shared<ProVaultExchange>(requireProVault(vault->index));
    }
    return std::make_shared<PersoVaultExchange>(requirePersonalVault(vault->index));
}

} // namespace

QCoro::Task<QByteArray> exportFileBytes(QList<ExportStructure> list, ExportFormat format)
{
    // Sorting comes before the branch so that the PDF and the worker formats list elements in the
    // same order. The list is a by-value parameter, so the caller's own order is untouched.
    sortExportList(list);
    // generatePdf is itself a task and is awaited directly; the other writers are plain functions
    // and need runOnWorker around them.
    if (format == ExportFormat::pdf) {
        auto drawing = generatePdf(std::move(list));
        co_return co_await std::move(drawing);
    }
    // The lambda captures its own list, which Qt's implicit sharing makes cheap, so the worker
    // does not reach into this coroutine's frame.
    auto building = runOnWorker([list, format]() -> QByteArray {
        switch (format) {
        case ExportFormat::csv:
            return exportCsv(list);
        case ExportFormat::xlsx:
            return generateXlsx(list);
        // The pdf case has already returned above and is listed only to complete the switch. With
        // no default label, a compiler warning can point here when ExportFormat gains a value.
        // JSON is built after the switch, which also gives the lambda a result on every path.
        case ExportFormat::json:
        case ExportFormat::pdf:
            break;
        }
        return ExportStructure::toJson(list);
    });
    co_return co_await std::move(building);
}

QString exportFileName(ExportFormat format)
{
    const DateTime::Fields today = DateTime::now().fields();
    // Zero padding fixes the width of each part: month 3 is written 03 and day 5 is written 05, so
    // names sorted as text are also in date order.
    return QStringLiteral("Vornalis-export-%1-%2-%3.%4")
        .arg(today.year, 4, 10, QLatin1Char('0'))
        .arg(today.month, 2, 10, QLatin1Char('0'))
        .arg(today.day, 2, 10, QLatin1Char('0'))
        .arg(exportFormatExtension(format));
}

QCoro::Task<void> storyExportVault(QString dialogTitle, std::function<void()> onNoFileSelected,
                                   std::function<void(std::exception_ptr)> onError,
                                   std::function<void()> onExportForbidden,
                                   std::function<QCoro::Task<std::optional<ExportFormat>>()> chooseExportFormat,
                                   std::function<QCoro::Task<bool>()> authenticate,
                                   std::function<void(QString path)> onSuccess)
{
    StoryFrameOptions options;
    options.report = StoryReport::inBackground;
    auto story = runStory(
        QStringLiteral("storyExportVault"),
        [dialogTitle, onNoFileSelected, onExportForbidden, chooseExportFormat, authenticate,
         onSuccess](StoryRun& run) -> QCoro::Task<void> {
            // Looked up inside the story body, so the logic_error for a missing vault goes to the
            // story's failure handler and on to onError.
            const std::shared_ptr<VaultExchange> exchange = currentVaultExchange();
            // The permission comes first: a member who may not export is not asked for a format.
            if (!exchange->allowedToExport()) {
                call(onExportForbidden);
                co_return;
            }
            // Called without a test, so the caller must supply this function; authenticate below
            // may be empty, and its step is then skipped.
            auto choosing = chooseExportFormat();
            const std::optional<ExportFormat> format = co_await std::move(choosing);
            if (!format) {
                co_return;
            }
            if (authenticate) {
                auto proving = authenticate();
                if (!co_await std::move(proving)) {
                    co_return;
                }
            }
            // The early returns above all come before this call, so a user who backs out leaves no
            // overlay or running indicator to undo.
            run.start();
            // The vault's content is gathered only after the format and the proof of identity, so
            // stopping at either step means the clear-text export is never built.
            auto building = exportFileBytes(exchange->generateExport(), *format);
            const QByteArray bytes = co_await std::move(building);

            FileDialogs* dialogs = FileDialogs::installed();
            if (dialogs == nullptr) {
                throw std::logic_error("No file dialog is installed");
            }
            const QStringList extensions{exportFormatExtension(*format)};
            auto asking = dialogs->saveFile(dialogTitle, exportFileName(*format), extensions);
            const std::optional<QString> path = co_await std::move(asking);
            // Stays empty when no file is chosen, which lets both branches share the ending below.
            std::optional<QString> written;
            if (!path || path->isEmpty()) {
                call(onNoFileSelected);
            } else {
                const QString target = *path;
                // The worker gets its own copies of path and bytes; an exception from the write
                // comes back through the co_await and ends the story before succeed().
                auto writing = runOnWorker([target, bytes] { file_io::writeAtomically(target, bytes); });
                co_await std::move(writing);
                written = target;
            }
            // Also reached after a cancelled dialog, which is no failure. onSuccess is called only
            // when a path was really written.
            run.succeed();
            if (written && onSuccess) {
                onSuccess(*written);
            }
        },
        [onError](std::exception_ptr failure) {
            if (onError) {
                onError(failure);
            }
        },
        std::move(options));
    co_await std::move(story);
}

namespace {

// The system's words for a file that could not be read.
QString unreadableFileReason(const std::exception_ptr& failure)
{
    // Only a failure derived from std::runtime_error yields a text here. Any other gives a null
    // QString, and onUnreadableFile is still called, without a reason.
    const std::runtime_error* error = exceptionAs<std::runtime_error>(failure);
    return error ? QString::fromUtf8(error->what()) : QString();
}

// Awaits the import as the change it is, its report kept as soon as the file is read.
QCoro::Task<ChangeFate> importInto(std::shared_ptr<VaultExchange> exchange, QByteArray bytes, ImportType type,
                                   std::shared_ptr<ImportReport> report)
{
    // The task returns only a ChangeFate, so the counts and skipped rows travel through the shared
    // report, which the story reads after the save.
    auto importing = exchange->importDataFromFile(std::move(bytes), type, report);
    co_return co_await std::move(importing);
}

} // namespace

QCoro::Task<void> storyOnImportPressed(std::function<void()> onNoFileSelected, std::function<void()> onEncodingError,
                                       std::function<void(ImportReport, SaveOutcome)> onSuccess,
                                       std::function<QCoro::Task<std::optional<PickFileResult>>()> pickFile,
                                       std::function<QCoro::Task<bool>()> confirmFileDeletion,
                                       std::function<void(std::exception_ptr)> onError,
                                       std::function<void(QString reason)> onUnreadableFile,
                                       std::function<void()> onFileNotDeleted)
{
    StoryFrameOptions options;
    options.report = StoryReport::inBackground;
    // A file in another encoding is the user's to mend, not a fault.
    options.reportsFailure = [](const std::exception_ptr& failure) { return !isA<ImportEncodingError>(failure); };
    // Set while the imported file is being deleted: only a failure there is the file's deletion.
    auto deleting = std::make_shared<bool>(false);
    auto story = runStory(
        QStringLiteral("storyOnImportPressed"),
        [onNoFileSelected, onSuccess, pickFile, confirmFileDeletion, deleting](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            std::optional<PickFileResult> picked;
            try {
                auto picking = pickFile();
                picked = co_await std::move(picking);
            } catch (...) {
                picked.reset(); // a failing file dialog counts as no file
            }
            // The catch above swallows a picker's exception, so both a failing and a working
            // picker pass through here before the result is examined, and onNoFileSelected runs
            // with the overlay gone.
            run.hideOverlay();
            if (!picked || picked->path.isEmpty()) {
                call(onNoFileSelected);
                co_return;
            }

            run.showOverlay();
            const QString path = picked->path;
            auto reading = runOnWorker([path] { return file_io::readAll(path); });
            const QByteArray bytes = co_await std::move(reading);
            // The path alone selects the reader; the bytes are not consulted here.
            const ImportType type = ImportTypes::fromFilename(path);
            // Looked up after the picker and the read, so the elements go into the vault that is
            // current now, not the one that was current when the picker opened.
            const std::shared_ptr<VaultExchange> exchange = currentVaultExchange();
            run.start();
            auto report = std::make_shared<ImportReport>();
            // The outcome is read only after this wait, because it describes how the save ended;
            // both onSuccess and the deletion test below depend on that order.
            co_await run.saving(importInto(exchange, bytes, type, report));
            if (onSuccess) {
                onSuccess(*report, run.outcome());
            }
            // The import is complete at this point, so success is marked before the deletion
            // question. Neither a refusal nor a failed deletion takes back what onSuccess was
            // told.
            run.succeed();
            // The file is the only other copy of elements the server does not hold yet: deleting it
            // is not offered until they are sent (the screen says why from the outcome).
            if (!run.outcome().synchronised) {
                co_return;
            }
            auto confirming = confirmFileDeletion();
            const bool remove = co_await std::move(confirming);
            if (remove) {
                *deleting = true;
                QFile file(path);
                // The throw leaves the deleting flag set, and it is cleared only after a removal
                // that worked. The failure handler runs after the throw and reads the flag to know
                // which step failed.
                if (!file.remove()) {
                    // One arg call with both values substitutes in a single pass, so a path that
                    // itself contains %2 stays as it is. Chained calls would put the system's
                    // error inside the path.
                    throw FileAccessError(QStringLiteral("cannot delete %1: %2").arg(path, file.errorString()));
                }
                *deleting = false;
            }
        },
        [onEncodingError, onError, onUnreadableFile, onFileNotDeleted, deleting](std::exception_ptr failure) {
            // Tested first because a failed deletion throws FileAccessError, the same type a
            // failed read gives. Further down, it would be announced as an unreadable file
            // although the import had succeeded.
            if (*deleting) {
                if (onFileNotDeleted) {
                    onFileNotDeleted();
                } else if (onError) {
                    onError(failure);
                }
            } else if (isA<ImportEncodingError>(failure)) {
                // An encoding failure stops here even when its callback is empty: unlike the other
                // cases, it does not fall back to onError.
                call(onEncodingError);
            } else if (onUnreadableFile && (isA<ImportFileError>(failure) || isA<FileAccessError>(failure))) {
                onUnreadableFile(unreadableFileReason(failure));
            } else if (onError) {
                onError(failure);
            }
        },
        std::move(options));
    co_await std::move(story);
}

} // namespace vornalis
