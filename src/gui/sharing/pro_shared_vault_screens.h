#pragma once
// Who has access to an organisation shared vault (a shared folder, or one shared account or code):
// the members loaded from the server, with their manager right ("Owner"); managers exclude members,
// give or withdraw the right and invite colleagues; every member can leave. The second screen
// searches the organisation's users by address and invites the chosen ones.
#include "business_to_ui_model/pro_shared_vault_members.h"
#include "business_to_ui_model/pro_shared_vault_recipients.h"
#include "gui/shell/navigator.h"

#include <QCoroTask>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vornalis {

class AppBar;

class ProSharedVaultInfosScreen : public Screen {
    Q_OBJECT
public:
    // `elementId`: the shared folder's or shared element's id ("sv<id>/..."); `elementName` only for
    // a single shared element.
    ProSharedVaultInfosScreen(QString elementId, std::optional<QString> elementName, QWidget* parent = nullptr);
    ~ProSharedVaultInfosScreen() override;
    QString screenName() const override { return QStringLiteral("pro_shared_vault_infos"); }
    QWidget* firstFocus() override;

    QToolButton* addButton() const { return m_add; }
    QWidget* listWidget() const { return m_content; }
    // The menu button of the member's row; none when the row has no menu.
    QToolButton* menuButtonOf(const QString& email) const;
    void reload();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeAddButton();
    // Once the members show (or their load failed), the keyboard left on the back arrow as the
    // screen opened goes to them.
    void placeKeyboardOnMembers();
    QCoro::Task<void> onAction(ProContactAction action, ProSharedVaultRecipientWithEmail member);
    QCoro::Task<void> openAddition();

    QString m_elementId;
    std::optional<QString> m_elementName;
    std::int64_t m_sharedVaultId;
    QString m_name;
    QString m_myEmail;
    std::unique_ptr<ProSharedVaultRecipientList> m_list;
    Listenable::ListenerId m_listener = 0;
    AppBar* m_appBar;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QToolButton* m_add;
    bool m_keyboardAwaitsMembers = false;
};

class ProSharedVaultRecipientAdditionScreen : public Screen {
    Q_OBJECT
public:
    ProSharedVaultRecipientAdditionScreen(QString sharedVaultName, std::int64_t sharedVaultId, QStringList memberEmails,
                                          bool isOneElement, QWidget* parent = nullptr);
    ~ProSharedVaultRecipientAdditionScreen() override;
    QString screenName() const override { return QStringLiteral("pro_shared_vault_recipient_addition"); }
    QWidget* firstFocus() override;

    QLineEdit* searchField() const { return m_search; }
    QPushButton* addSelectedButton() const { return m_addSelected; }
    QToolButton* clearButton() const { return m_clear; }
    const QStringList& selection() const { return m_selection; }
    QWidget* listWidget() const { return m_content; }
    // The row of a candidate or selected address; none when it is not shown.
    QPushButton* rowOf(const QString& address) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void toggle(const QString& address);
    void setSearchText(const QString& text);
    QCoro::Task<void> confirmAndInvite();

    QString m_name;
    std::int64_t m_sharedVaultId;
    QStringList m_members;
    bool m_isOneElement;
    QString m_searchText;
    QStringList m_selection;
    std::unique_ptr<ProSharedVaultRecipientCandidateList> m_candidates;
    Listenable::ListenerId m_listener = 0;
    QLineEdit* m_search;
    QToolButton* m_clear;
    QTimer* m_debounce;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QPushButton* m_addSelected;
};

} // namespace vornalis
