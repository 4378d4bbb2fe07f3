#pragma once
// The notice above the vault's tabs while an organisation vault works offline (no network, or opened
// from its offline copy), and whenever it holds changes that only memory keeps until its server is
// reached: changes made now are lost if the vault is locked or the application quit before a
// synchronisation. Hidden for a personal vault and while online with nothing at risk.
#include <QLabel>

namespace vornalis {

class OfflineWarning : public QLabel {
    Q_OBJECT
public:
    explicit OfflineWarning(QWidget* parent = nullptr);
    // Whether the notice is due now (the widget shows exactly then).
    static bool isDue();

private:
    void refresh();
};

} // namespace vornalis
