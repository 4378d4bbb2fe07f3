#pragma once
// The screens of a partner connector account: its creation from the fields a partner asks for,
// its edition (title, e-mail addresses shared with the partner, note), its card with "Connect", and
// the dialog asking a title for an account imported from a partner.
#include "business_logic/external_models/connector_records.h"
#include "business_to_ui_model/credential_element_state.h"
#include "gui/shell/in_window_dialog.h"
#include "gui/shell/navigator.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace vornalis {

class AppBar;
class SuggestionRow;
class TileCard;

void openConnectorAccountEdition(const ConnectorAccountState& account);

class CreateConnectorAccountScreen : public Screen {
    Q_OBJECT
public:
    CreateConnectorAccountScreen(QString url, QString buttonId, QList<ButtonFieldDeclaration> fields,
                                 QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("connector_creation"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

    QLineEdit* titleField() const { return m_title; }
    // One text field per requested field but the newsletter, in the declarations' order.
    QList<QLineEdit*> fieldEditors() const;
    QCheckBox* newsletterBox() const { return m_newsletter; }
    QPushButton* createButton() const { return m_create; }
    // The values sent to the partner, one per requested field in order: a field's text, or
    // "true"/"false" for the newsletter.
    QStringList fieldValues() const;
    // Validates, then runs the creation; nothing while one runs.
    void create();

private:
    struct FieldRow {
        ButtonFieldDeclaration declaration;
        QLineEdit* editor = nullptr;
        QLabel* error = nullptr;
        SuggestionRow* suggestions = nullptr;
    };

    QString m_url;
    QString m_buttonId;
    QList<ButtonFieldDeclaration> m_fields;
    QLineEdit* m_title;
    QLabel* m_titleError;
    QList<FieldRow> m_rows;
    QCheckBox* m_newsletter = nullptr;
    QPushButton* m_create;
    QStringList m_startValues;
    bool m_creating = false;
};

class EditConnectorAccountScreen : public Screen {
    Q_OBJECT
public:
    explicit EditConnectorAccountScreen(ConnectorAccountState account, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("connector_edition"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;

    QLineEdit* titleField() const { return m_title; }
    QList<QLineEdit*> emailFields() const;
    QPlainTextEdit* noteField() const { return m_note; }
    QPushButton* saveButton() const { return m_save; }
    // Validates, then runs the edition; nothing while one runs.
    void save();
    QStringList currentValues() const;
    // The e-mail check of the edition: empty is required, and an address must look like one,
    // capitals allowed (addresses are compared without case). None when valid.
    static std::optional<QString> emailError(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EmailRow {
        SharedFieldStructure field;
        QLineEdit* editor;
        QLabel* error;
    };

    ConnectorAccountState m_account;
    QLineEdit* m_title;
    QLabel* m_titleError;
    QList<EmailRow> m_emails;
    QPlainTextEdit* m_note;
    QPushButton* m_save;
    bool m_saving = false;
    QStringList m_startValues;
};

// The card of a connector account: its partner address and a "Connect" button; a click on the
// card connects too.
class ConnectorAccountTile : public QWidget {
    Q_OBJECT
public:
    explicit ConnectorAccountTile(ConnectorAccountState account, QWidget* parent = nullptr);
    QToolButton* connectButton() const { return m_connect; }
    TileCard* card() const { return m_card; }

private:
    ConnectorAccountState m_account;
    TileCard* m_card;
    QToolButton* m_connect;
};

class ConnectorAccountAccountTitleDialog : public InWindowDialog {
    Q_OBJECT
public:
    explicit ConnectorAccountAccountTitleDialog(const QString& proposedTitle, QWidget* parent = nullptr);
    QString dialogName() const override { return QStringLiteral("connector_title_dialog"); }
    QWidget* firstFocus() override;
    QLineEdit* field() const { return m_field; }

private:
    bool validate();
    QLineEdit* m_field;
    QLabel* m_error;
};

} // namespace vornalis
