#pragma once
// The synchronisation button of the vault screen: its icon and tooltip follow the synchronisation
// indicator and the network; it is disabled while offline, and does nothing while a
// synchronisation runs.
#include <QToolButton>

#include <functional>

namespace vornalis {

class SyncButton : public QToolButton {
    Q_OBJECT
public:
    explicit SyncButton(std::function<void()> forceSync, QWidget* parent = nullptr);

private:
    void sync();
};

} // namespace vornalis
