#pragma once
// The export of the open vault to a file, and the import of a file into it.
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/stories/story_frame.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

// The bytes of `list` in `format`, sorted by folder, name and username (case ignored), built on
// a worker thread.
QCoro::Task<QByteArray> exportFileBytes(QList<ExportStructure> list, ExportFormat format);

// "Vornalis-export-<yyyy-MM-dd>.<extension>" for today's local date.
QString exportFileName(ExportFormat format);

// Exports the current vault: an organisation vault without the export permission calls
// `onExportForbidden` before anything is asked; no format chosen ends the story. Then, behind the
// loading overlay and with the synchronisation indicator running, the file is built and the save
// dialog asked for a path: none calls `onNoFileSelected`; otherwise the file is written
// atomically (a temporary file beside the target, owner-only, renamed over it once complete and
// removed on failure, so that no partial clear-text copy stays behind). Failures are reported
// under "storyExportVault" and call `onError` with the failure (a file that could not be written is
// a FileAccessError naming it, with the system's error).
// The file holds every secret unencrypted: once a format is chosen, `authenticate` (when given)
// must prove the user owns the vault, else the story ends without a file. `onSuccess` hears
// where the file was written.
QCoro::Task<void> storyExportVault(QString dialogTitle, std::function<void()> onNoFileSelected,
                                   std::function<void(std::exception_ptr)> onError,
                                   std::function<void()> onExportForbidden,
                                   std::function<QCoro::Task<std::optional<ExportFormat>>()> chooseExportFormat,
                                   std::function<QCoro::Task<bool>()> authenticate = {},
                                   std::function<void(QString path)> onSuccess = {});

struct PickFileResult {
    QString path;
};

// Imports a file into the current vault: the file picker (behind the loading overlay; a failing
// picker counts as no file) and no file call `onNoFileSelected`; a text file that is not UTF-8
// calls `onEncodingError`; a file that cannot be read calls `onUnreadableFile` with the system's
// reason (when given; `onError` otherwise). An import ends as an import once its elements are on
// this device: `onSuccess` gets how many elements were made and which rows were left out, and the
// outcome of the save (SaveOutcome: whether they are synchronised, and why not), then, once they
// are on the server, the user may delete the imported file (never while the file is their only
// other copy); a deletion that fails calls `onFileNotDeleted` (when given; `onError` otherwise).
// Every other failure (the readers' and the vault's, nothing to import) is reported under
// "storyOnImportPressed" and given to `onError`. The synchronisation indicator ends marked failed
// on every failure.
QCoro::Task<void> storyOnImportPressed(std::function<void()> onNoFileSelected, std::function<void()> onEncodingError,
                                       std::function<void(ImportReport, SaveOutcome)> onSuccess,
                                       std::function<QCoro::Task<std::optional<PickFileResult>>()> pickFile,
                                       std::function<QCoro::Task<bool>()> confirmFileDeletion,
                                       std::function<void(std::exception_ptr)> onError,
                                       std::function<void(QString reason)> onUnreadableFile = {},
                                       std::function<void()> onFileNotDeleted = {});

} // namespace vornalis
