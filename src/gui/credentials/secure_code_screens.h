#pragma once
// The screens of one secure code and how the rest of the application opens them:
//
//     openSecureCodeCreation();          // the add menu ("Add a secure code")
//     openSecureCodeEdition(codeId);     // a credential menu's "Edit"
//     openSecureCodeView(codeId);        // the code's cards on a screen of their own (the
//                                        // credentials list unfolds them in place)
//
// The creation and edition screens run the add and edit stories with the form's values; Save is
// off while a story runs, so a second press does nothing.
#include "business_logic/external_models/credential_records.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"
#include "gui/shell/navigator.h"
#include "gui/kit/tile_card.h"

namespace vornalis {

class AppBar;
class ClipboardButton;
class SecureCodeForm;

void openSecureCodeCreation();
void openSecureCodeEdition(const QString& codeId);
void openSecureCodeView(const QString& codeId);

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

// The code's cards on a screen of their own, titled with its name; they follow the code while it
// changes, and the screen goes when the code is deleted.
class SecureCodeViewScreen : public Screen {
    Q_OBJECT
public:
    explicit SecureCodeViewScreen(QString codeId, QWidget* parent = nullptr);
    QString screenName() const override { return QStringLiteral("secure_code_view"); }
    QWidget* firstFocus() override;
    SecureCodeTileContent* tile() const { return m_tile; }

private:
    void rebuild();
    QString m_codeId;
    AppBar* m_appBar;
    QWidget* m_holder;
    SecureCodeTileContent* m_tile = nullptr;
    ViewModelPtr<SecureCodeState> m_shown;
};

} // namespace vornalis
