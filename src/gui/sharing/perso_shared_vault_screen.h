#pragma once
// Who has access to a personal shared vault (a shared folder, or one shared account or code) and,
// for its owners, the means to manage that access: add a trusted contact, give or withdraw the
// owner right, exclude a member; every member can leave. The screen follows the open vault's
// state: once the shared vault is no longer in it (the user was excluded, the vault locked), the
// navigation returns to the first screen.
#include "business_logic/external_models/perso_server_records.h"
#include "gui/shell/navigator.h"

#include <QList>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class AppBar;

enum class PersoContactAction { exclude, leave, makeOwner, makeNotOwner };

// What the menu of a recipient's row offers: its entries in order, with a divider (`divider`
// true) after the owner entries of an owner's menu.
struct RecipientMenuLine {
    PersoContactAction action = PersoContactAction::exclude;
    bool enabled = true;
    bool divider = false;
    bool operator==(const RecipientMenuLine&) const = default;
};
struct RecipientFacts {
    bool iAmOwner = false;
    bool iAmLastOwner = false;
    bool rowIsOwner = false;
    bool rowIsMine = false;
};
// Empty when the row has no menu (it is not mine and I am no owner).
QList<RecipientMenuLine> recipientMenuLines(const RecipientFacts& facts);
QString recipientActionLabel(PersoContactAction action);

class PersoSharedVaultInfosScreen : public Screen {
    Q_OBJECT
public:
    // `elementName` only for a shared account or code.
    PersoSharedVaultInfosScreen(QString elementId, std::optional<QString> elementName = std::nullopt,
                                QWidget* parent = nullptr);

    QString screenName() const override { return QStringLiteral("perso_shared_vault"); }
    QWidget* firstFocus() override;

    // The rows' menu buttons, by recipient index (only the rows that have one).
    QToolButton* menuButtonOf(std::int64_t recipientIndex) const;
    // The names shown on the rows, in order ("name (me)" for mine), with "Owner" after an owner's.
    QStringList rowTexts() const;
    // The recipient index of each row, in order.
    QList<std::int64_t> rowIndexes() const { return m_rowIndexes; }
    QToolButton* addButton() const { return m_add; }
    QMenu* openMenu(std::int64_t recipientIndex);
    const QString& elementId() const { return m_elementId; }
    // While the user leaves the shared vault its disappearance is expected: the leaving flow
    // returns to the vault screen itself.
    void setLeaving(bool leaving) { m_leaving = leaving; }

private:
    void rebuild();

    QString m_elementId;
    std::optional<QString> m_elementName;
    AppBar* m_appBar;
    QVBoxLayout* m_rows;
    QWidget* m_column;
    QToolButton* m_add;
    QList<std::pair<std::int64_t, QToolButton*>> m_menuButtons;
    QStringList m_rowTexts;
    QList<std::int64_t> m_rowIndexes;
    bool m_leaving = false;
};

} // namespace vornalis
