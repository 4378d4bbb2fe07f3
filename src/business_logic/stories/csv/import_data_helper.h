#pragma once
// Turning an imported file into creation events: one folder per new folder path, then one
// internet account or secure code per record.
#include "business_logic/business_state/neighbours/import_export_services.h"

namespace vornalis {

// Reads the records of `bytes` (text types as strict UTF-8, a byte-order mark accepted), then
// hands `addEvent` a createFolder event per folder path not yet in the vault (a personal folder of
// the same name and parent is reused; a shared vault's never is), then an account or secure code
// per record; identifiers come from `nextElementID`, folders first. Nothing is added when the
// reading fails (ImportEncodingError, the readers' failures) or gives no record
// (NothingToImportException, naming the rows left out).
ImportReport importDataHelper(const QByteArray& bytes, const std::function<void(VornalisEvent)>& addEvent,
                              const std::function<QList<FolderState>()>& getFolders,
                              const std::function<QString()>& nextElementID, ImportType importType);

// The records of a file, with the data rows its reader left out.
ImportParseOutcome readImportRecords(const QByteArray& bytes, ImportType importType);

// The routine the vault engines call (installed at start).
class ImportDataRoutine final : public DataImportRoutine {
public:
    ImportReport importDataHelper(const QByteArray& bytes, const std::function<void(VornalisEvent)>& addEvent,
                                  const std::function<QList<FolderState>()>& folders,
                                  const std::function<QString()>& nextElementId, ImportType importType) override;
};

} // namespace vornalis
