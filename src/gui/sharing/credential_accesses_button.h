#pragma once
// The access button of a shared folder or a shared account or code: a "group" icon that opens the
// screen of who has access ("Manage access" for an owner, "See accesses" otherwise). For an owner
// whose shared vault's member count is known, an orange " ! " warns while nobody else has access,
// and "+<others>" follows the icon once others have. The credential list paints the same look in
// its rows (accessesLook) and opens the same screen (openSharedVaultAccesses).
#include <QString>
#include <QToolButton>

#include <memory>
#include <optional>

namespace vornalis {

class Screen;

// The organisation vault's members screen (pro_shared_vault_entry.cpp), kept apart so that the
// button does not pull in the organisation screens.
using SharedVaultInfosScreenFactory
    = std::unique_ptr<Screen> (*)(const QString& elementId, const std::optional<QString>& name);
SharedVaultInfosScreenFactory proSharedVaultInfosScreen();

struct AccessesLook {
    QString name;    // tooltip and accessible name
    bool badge = false; // the orange " ! "
    QString others;  // "+<count - 1>", or empty
};
AccessesLook accessesLook(const QString& elementId, bool isOwner);

// Pushes the members screen of the shared vault holding the element, for the current vault's kind.
void openSharedVaultAccesses(const QString& elementId, const std::optional<QString>& name);

class CredentialAccessesButton : public QToolButton {
    Q_OBJECT
public:
    CredentialAccessesButton(QString elementId, bool isOwner, std::optional<QString> name = std::nullopt,
                             std::optional<QColor> iconColour = std::nullopt, QWidget* parent = nullptr);
    const AccessesLook& look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString m_elementId;
    bool m_isOwner;
    std::optional<QString> m_name;
    QColor m_colour;
    AccessesLook m_look;
};

} // namespace vornalis
