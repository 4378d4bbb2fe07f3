#pragma once
// The screens of one secure code and how the rest of the application opens them:
//
//     openSecureCodeCreation();          // the add menu ("Add a secure code")
//     openSecureCodeEdition(codeId);     // a credential menu's "Edit"
//
// The screens run the add and edit stories with the form's values; Save is off while a story
// runs, so a second press does nothing. The code's cards (SecureCodeTileContent) unfold in place in
// the credential list.
#include "business_logic/external_models/credential_records.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/kit/tile_card.h"
#include "gui/shell/navigator.h"

namespace vornalis {

class ClipboardButton;
class SecureCodeForm;

void openSecureCodeCreation();
void openSecureCodeEdition(const QString& codeId);

class SecureCodeCreationScreen : public Screen {
    Q_OBJECT
public:
    explicit SecureCodeCreationScreen(QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("secure_code_creation"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    SecureCodeForm* form() const { return m_form; }

private:
    void submit(const SecureCodeFields& values);
    SecureCodeForm* m_form;
};

class SecureCodeEditionScreen : public Screen {
    Q_OBJECT
public:
    explicit SecureCodeEditionScreen(QString codeId, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("secure_code_edition"); }
    QWidget* firstFocus() override;
    bool hasUnsavedChanges() const override;
    SecureCodeForm* form() const { return m_form; }

private:
    void submit(const SecureCodeFields& values);
    QString m_codeId;
    SecureCodeForm* m_form;
};

// The code card: hidden as one "*" per character until its eye button shows it; copy button; a
// click on the card copies the code too. Then the note card when there is a note.
class SecureCodeTileContent : public QWidget {
    Q_OBJECT
public:
    SecureCodeTileContent(QString code, std::optional<QString> note, QWidget* parent = nullptr);

    TileCard* codeCard() const { return m_card; }
    bool isCodeHidden() const { return m_hidden; }
    void setCodeHidden(bool hidden);
    QToolButton* eyeButton() const { return m_eye; }
    ClipboardButton* copyButton() const { return m_copy; }
    QWidget* noteCard() const { return m_noteCard; }

private:
    QString m_code;
    bool m_hidden = true;
    TileCard* m_card;
    QToolButton* m_eye;
    ClipboardButton* m_copy;
    QWidget* m_noteCard = nullptr;
};

} // namespace vornalis
