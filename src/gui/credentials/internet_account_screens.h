#pragma once
// The screens of one internet account and how the rest of the application opens them:
//
//     openInternetAccountCreation();            // the add menu ("Add an account")
//     openInternetAccountCreation(totpData);    // a one-time-password setup link
//     openInternetAccountEdition(accountId);    // a credential menu's "Edit"
//     openInternetAccountView(accountId);       // the account's cards on a screen of their own (the
//                                               // credentials list unfolds them in place)
//
// Each pushes its screen onto the window's navigator (nothing happens without a window). The
// creation and edition screens run the add and edit stories with the form's values; Save is off
// while a story runs, so a second press does nothing.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/shell/navigator.h"

#include <optional>

namespace vornalis {

class AppBar;
class InternetAccountForm;
class InternetAccountTileContent;

void openInternetAccountCreation(std::optional<TotpInitialData> totpInitialData = std::nullopt);
void openInternetAccountEdition(const QString& accountId);
void openInternetAccountView(const QString& accountId);

class InternetAccountCreationScreen : public Screen {
    Q_OBJECT
public:
    explicit InternetAccountCreationScreen(std::optional<TotpInitialData> totpInitialData = std::nullopt,
                                           QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("account_creation"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    InternetAccountForm* form() const { return m_form; }

private:
    void submit(const InternetAccountFields& values);
    InternetAccountForm* m_form;
};

class InternetAccountEditionScreen : public Screen {
    Q_OBJECT
public:
    explicit InternetAccountEditionScreen(QString accountId, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("account_edition"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    InternetAccountForm* form() const { return m_form; }

private:
    void submit(const InternetAccountFields& values);
    QString m_accountId;
    InternetAccountForm* m_form;
};

// The account's cards on a screen of their own, titled with its name; they follow the account
// while it changes, and go when it is deleted (with the screen when it is on top).
class InternetAccountViewScreen : public Screen {
    Q_OBJECT
public:
    explicit InternetAccountViewScreen(QString accountId, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("account_view"); }
    QWidget* firstFocus() override;
    InternetAccountTileContent* tile() const { return m_tile; }

private:
    void rebuild();
    QString m_accountId;
    AppBar* m_appBar;
    QWidget* m_holder;
    InternetAccountTileContent* m_tile = nullptr;
    ViewModelPtr<InternetAccountState> m_shown;
};

} // namespace vornalis
