#pragma once
// The first screen: the vaults known on this device. A tile opens its vault through the unlock flow;
// its menu deletes a locked vault; "Add a vault" leads to vault creation.
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/external_models/vault_list.h"
#include "gui/shell/navigator.h"

#include <QCoroTask>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class VaultListScreen : public Screen {
    Q_OBJECT
public:
    explicit VaultListScreen(QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("vault_list"); }
    QWidget* firstFocus() override;

    // Opens the vault: unlock, then the vault screen when this screen is still there.
    QCoro::Task<void> onSelectVault(VaultPublicDescription description, bool shouldSuggestBiometry);
    QCoro::Task<void> onDeleteVaultPressed(VaultPublicDescription description);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One vault's tile and its menu button.
    struct Tile {
        CurrentVault vault;
        QPushButton* tile;
        QToolButton* menu;
    };

    void rebuild();
    void openInitialProVault();
    QPushButton* tileOf(const std::optional<CurrentVault>& vault) const;

    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QPushButton* m_add;
    QToolButton* m_settings;
    std::optional<std::int64_t> m_openedInitialProVault;
    QList<Tile> m_tiles;
    // The vault last opened or tried: the keyboard comes back to its tile.
    std::optional<CurrentVault> m_actedOn;
    // The global settings were opened from here: back from them, the keyboard is on their button.
    bool m_settingsOpened = false;
};

} // namespace vornalis
