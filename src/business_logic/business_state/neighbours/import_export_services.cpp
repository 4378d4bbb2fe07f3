#include "business_logic/business_state/neighbours/import_export_services.h"

#include "business_logic/services/service_locator.h"

#include <algorithm>

namespace vornalis {

QString generatePath(const QString& parentId, const QList<FolderState>& folders)
{
    if (folders.isEmpty() || parentId == kRootFolderId) {
        return QString();
    }
    const auto find = [&folders](const QString& id) {
        return std::find_if(folders.begin(), folders.end(), [&id](const FolderState& f) { return f.id == id; });
    };
    // From the folder up to the top level. An ancestor that is not in the list has an empty path,
    // so the path then starts with "/"; a parent cycle (a damaged log) ends the same way instead
    // of looping.
    QStringList names;
    QString id = parentId;
    for (;;) {
        const auto folder = find(id);
        if (folder == folders.end() || names.size() > folders.size()) {
            if (names.isEmpty()) {
                return QString();
            }
            names.prepend(QString());
            break;
        }
        names.prepend(QString(folder->name).replace(QLatin1Char('/'), QLatin1Char('\\')));
        if (folder->parentID == kRootFolderId) {
            break;
        }
        id = folder->parentID;
    }
    return names.join(QLatin1Char('/'));
}

DataImportRoutine& dataImportRoutine() { return ServiceLocator::instance().get<DataImportRoutine>(); }
void installDataImportRoutine(std::shared_ptr<DataImportRoutine> routine)
{
    ServiceLocator::instance().install<DataImportRoutine>(std::move(routine));
}

} // namespace vornalis
