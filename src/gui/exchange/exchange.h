#pragma once
// What the rest of the window may open of imports and exports: the import screen, the export of the
// open vault, and the PDF writer the program installs at start. Other features, the start-up and
// the program's main include this header only; the rest of exchange/ is its own.
#include <QCoroTask>

namespace vornalis {

// Pushes the import screen onto the window's navigator (nothing happens without a window): the add
// menu's "Import a list of credentials (.csv, .xml)".
void openImportCredentials();

// Runs the export of the open vault with its dialogs and toasts. When the vault has a master
// password, the owner proves it (biometrics or the password) before the file is written; a
// successful export says where the file went.
QCoro::Task<void> onExportDataPressed();

// Installs the PDF export's writer for the running application (start-up; tests do the same).
void installQtPdfExportWriter();

} // namespace vornalis
