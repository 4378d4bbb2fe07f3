#pragma once
// The folders the user folded in the credentials list of the open vault. The set is stored per
// vault in the settings; it is shared by all vaults in memory and reloaded each time the vault
// screen opens. Storing never blocks or fails the user's action: failures are only reported.
#include "business_logic/business_state/cascade_value_notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>

namespace vornalis {

class FoldedFolders {
public:
    // Folder identifiers, each once, in the order they were folded; a root of the cascade, so that
    // what the credential list is made from follows it (credentialListInputs).
    static CascadeValueNotifier<QStringList>& valueNotifier();
    static QSet<QString> currentSet();

    // Run when the vault screen opens: the stored set of the open vault, without the folders it no
    // longer has (the cleaned set is stored back).
    static QCoro::Task<void> initForCurrentVault();
    // Folds an unfolded folder, unfolds a folded one.
    static void switchFolderState(const QString& folderId);
    // "Collapse all" gives every folder of the list, "Expand all" none.
    static void bulkSetFoldingState(QStringList folderIds);

private:
    static void persistNewState();
};

} // namespace vornalis
