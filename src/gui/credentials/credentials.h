#pragma once
// What the rest of the window may open or use of the credentials: the credentials tab of the vault
// screen and the bar that stands in for its title while credentials are selected, the creation of
// an internet account (from the add shortcut or a one-time-password link), and what the links of a
// partner or of a one-time password ask (a connector account's creation and title, the choice of
// an internet account). Other features and the start-up include this header only; the rest of
// credentials/ is its own.
#include "business_logic/external_models/connector_records.h"
#include "business_logic/stories/totp/totp_stories.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace vornalis {

// The credentials tab of the vault screen: the open vault's credentials in their folders, the
// search field and the add button.
class CredentialsTab : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Where the keyboard starts in the tab: the search field.
    virtual QWidget* firstFocus() const = 0;
    // Puts the keyboard in the search field (the vault screen's Ctrl+F).
    virtual void focusSearch() = 0;
    // Puts the keyboard on the list, on the row it stood on.
    virtual void focusList() = 0;
};

CredentialsTab* makeCredentialsTab(QWidget* parent);

// The bar that stands in for the vault screen's title bar while credentials are being selected:
// how many are, and what may be done with them.
QWidget* makeCredentialSelectionBar(QWidget* parent);

// The creation screen of an internet account, filled with a one-time password's set-up when one
// is given; nothing without a window.
void openInternetAccountCreation(std::optional<TotpInitialData> totpInitialData = std::nullopt);

// The creation of a connector account, from a partner's link: its address, its button and the
// fields the partner declares.
void openConnectorAccountCreation(QString url, QString buttonId, QList<ButtonFieldDeclaration> fields);

// Asks the title of an account imported from a partner: the title, or none when cancelled.
QCoro::Task<std::optional<QString>> showRequestConnectorAccountTitlePage(QString proposedTitle);

// Asks which of `accounts` gets a one-time password: its identifier, or none when cancelled.
QCoro::Task<std::optional<QString>> showInternetAccountPicker(InternetAccountStateList accounts);

} // namespace vornalis
