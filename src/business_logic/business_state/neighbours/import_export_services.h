#pragma once
// What the personal vault engine exchanges with the import and the export: the flat record every
// export format is written from, the folder path of an element, the kind of an imported file, and
// the import routine that turns a file into creation events. The data-exchange subsystem installs
// the routine; until then no import can run (a missing service is a clear error).
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/services/import_export/export_structure.h"
#include "business_logic/services/import_export/import_records.h"
#include "business_to_ui_model/credential_element_state.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vornalis {

// The organisation does not allow its members to export the vault.
VORNALIS_SIMPLE_EXCEPTION(ExportNotAllowedException, UserException);

// The names of the folders from the top level down to `parentId`, joined by "/", each "/" inside a
// name written as a backslash; empty for "0_0", an unknown folder or an empty list.
QString generatePath(const QString& parentId, const QList<FolderState>& folders);

class DataImportRoutine {
public:
    virtual ~DataImportRoutine() = default;
    // Reads the file and hands each creation event to `addEvent` at once, synchronously: new folders
    // first (reusing a personal folder of the same name and parent from `folders`), then one
    // account or secure code per record, each with `nextElementId()`. A file that cannot be read
    // throws before any event is added, and so does a file from which no element can be made.
    // Answers how many records became elements and which rows were left out.
    virtual ImportReport importDataHelper(const QByteArray& bytes, const std::function<void(VornalisEvent)>& addEvent,
                                          const std::function<QList<FolderState>()>& folders,
                                          const std::function<QString()>& nextElementId, ImportType importType) = 0;
};

DataImportRoutine& dataImportRoutine();
void installDataImportRoutine(std::shared_ptr<DataImportRoutine> routine);

} // namespace vornalis
