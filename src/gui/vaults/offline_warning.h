#pragma once
// The notice above the vault's tabs while an organisation vault works offline (no network, or opened
// from its offline copy), and whenever it holds changes that only memory keeps until its server is
// reached. It says what a lock does to the changes made now: where the organisation keeps its data
// on this device (and the file of unsent changes could be written), they wait here until they are
// sent; otherwise locking the vault or quitting before a synchronisation loses them. Hidden for a
// personal vault and while online with nothing at risk.
#include <QLabel>

namespace vornalis {

class OfflineWarning : public QLabel {
    Q_OBJECT
public:
    explicit OfflineWarning(QWidget* parent = nullptr);
    // Whether the notice is due now (the widget shows exactly then).
    static bool isDue();
    // Whether a lock now would lose the open vault's changes not sent yet (the notice says so).
    static bool changesLostAtLock();

private:
    void refresh();
};

} // namespace vornalis
