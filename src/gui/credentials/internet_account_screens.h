#pragma once
// The screens of one internet account and how the rest of the application opens them:
//
//     openInternetAccountCreation();            // the add menu ("Add an account")
//     openInternetAccountCreation(totpData);    // a one-time-password setup link
//     openInternetAccountEdition(accountId);    // a credential menu's "Edit"
//
// Each pushes its screen onto the window's navigator (nothing happens without a window). The
// screens run the add and edit stories with the form's values; Save is off while a story runs, so
// a second press does nothing. The account's cards (InternetAccountTileContent) unfold in place in
// the credential list.
#include "business_logic/external_models/credential_records.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/credentials/credentials.h"
#include "gui/shell/navigator.h"

#include <optional>

namespace vornalis {

class InternetAccountForm;

void openInternetAccountEdition(const QString& accountId);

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

} // namespace vornalis
