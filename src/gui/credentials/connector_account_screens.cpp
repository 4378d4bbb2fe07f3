/*
 * Two forms, one creating an account at a partner site from the fields its button declares, the
 * other editing the title, e-mail addresses and note of an existing one. Each constructor builds
 * rows that pair a field with its editor and error line, then records the starting values against
 * which unsaved changes are judged. Creating or saving checks the whole form, focuses the first
 * field in error, and otherwise hands the values to ConnectorStories with callbacks. A busy flag
 * blocks a second start until a callback ends it, and the callbacks reach the screen through a
 * QPointer because it may be gone by then.
 */
#include "gui/credentials/connector_account_screens.h"
#include "gui/credentials/credentials.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/regexp.h"
#include "business_logic/stories/connectors/connector_stories.h"
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/login_suggestions.h"
#include "gui/credentials/internet_account_form.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/shell/vault_home.h"
#include "gui/theme/theme.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace vornalis {

namespace {

// Returns true when the field is in order, so callers read !showError(...) as "this field has an
// error". An empty optional also clears and hides the line, which removes the message of an
// earlier attempt.
bool showError(QLabel* label, const std::optional<QString>& error)
{
    // A refusal may quote the partner's own text: shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
    return !error;
}

// Only the empty text is refused; a single space passes, as nothing is trimmed.
std::optional<QString> requiredError(const QString& text)
{
    return text.isEmpty() ? std::optional<QString>(l10n().field_required()) : std::nullopt;
}

// The address of an e-mail field as stored ({"address": ...}); empty when it holds none.
QString storedAddress(const SharedFieldStructure& field)
{
    // The order of the tests matters: contains() comes before the const operator[], which must not
    // be used with a missing key, and is_string() before get(), which throws on another type. A
    // value of {"address": 5} therefore gives the empty text.
    const Json& value = field.value.json();
    return value.is_object() && value.contains("address") && value["address"].is_string()
        ? QString::fromStdString(value["address"].get<std::string>())
        : QString();
}

// The user's e-mail of the current organisation vault; empty for a personal vault.
QString organisationEmail()
{
    const auto vault = currentVault().value();
    if (!vault || !vault->isPro) {
        return {};
    }
    // The vault may have no description, or one without an organisation part; both give the empty
    // text, and the e-mail field then starts blank.
    const auto description = vaultDTOWithId(vault->index);
    return description && description->pro() ? description->pro()->email : QString();
}

} // namespace

// Adds exactly one row to m_rows for each declaration, in the order of m_fields. create() passes
// fieldValues() and m_fields side by side, so a declaration skipped here would shift the values
// after it onto the wrong fields.
CreateConnectorAccountScreen::CreateConnectorAccountScreen(QString url, QString buttonId,
                                                           QList<ButtonFieldDeclaration> fields, QWidget* parent)
    : Screen(parent), m_url(std::move(url)), m_buttonId(std::move(buttonId)), m_fields(std::move(fields))
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* body = makeScrollingPage(this, currentVaultNameState().value());
    QWidget* page = body->parentWidget();
    auto* heading = makeLabel(TextRole::ScreenHeading, texts.connector_create_heading(m_url), page);
    heading->setAlignment(Qt::AlignCenter);
    body->addWidget(heading);

    // The title is proposed from the host of the URL. Strict parsing gives an empty host for a
    // malformed URL; the title then starts empty and create() refuses it until the user types one.
    m_title = new QLineEdit(QUrl(m_url, QUrl::StrictMode).host(), page);
    body->addWidget(fieldLabel(texts.account_title(), m_title));
    body->addWidget(m_title);
    m_titleError = fieldErrorLine(page);
    body->addWidget(m_titleError);
    // setTabOrder() links widgets in pairs, so this holds the last widget of the chain while the
    // rows are added.
    QWidget* previous = m_title;

    for (const ButtonFieldDeclaration& declaration : m_fields) {
        body->addSpacing(12);
        if (declaration.type == RequestableField::newsletterConsent) {
            // All newsletter declarations share one box, but each still gets its own row without
            // an editor. An e-mail field followed by two newsletter fields makes three rows and
            // one box, and a ticked box counts as "true" for both.
            if (!m_newsletter) {
                m_newsletter = new QCheckBox(texts.connector_newsletter(), page);
                body->addWidget(m_newsletter);
                setTabOrder(previous, m_newsletter);
                previous = m_newsletter;
            }
            m_rows.append({declaration});
            continue;
        }
        FieldRow row{declaration};
        row.editor = new QLineEdit(page);
        if (declaration.type == RequestableField::email) {
            row.editor->setText(organisationEmail());
        }
        body->addWidget(fieldLabel(declaration.key, row.editor));
        body->addWidget(row.editor);
        if (declaration.type == RequestableField::email) {
            // The login suggestions of the vault under the field; a choice replaces its text.
            row.suggestions = new SuggestionRow(texts.login_suggestions_name(), page);
            body->addWidget(row.suggestions);
            QLineEdit* editor = row.editor;
            SuggestionRow* suggestions = row.suggestions;
            const auto refresh = [editor, suggestions] {
                suggestions->setSuggestions(suggestionsFor(loginSuggestionsState().value(), editor->text()));
            };
            // The suggestion row is the context object, so the connection ends with it and the
            // lambda does not run on a deleted row.
            connect(editor, &QLineEdit::textChanged, suggestions, refresh);
            connect(suggestions, &SuggestionRow::chosen, editor, [editor, suggestions](int index) {
                // The list is copied first because setText() fires textChanged, which runs refresh
                // and replaces the suggestions while this handler is still at work.
                const QStringList all = suggestions->suggestions();
                if (index >= 0 && index < all.size()) {
                    editor->setText(all[index]);
                    editor->setFocus();
                }
            });
            // The field may have been filled with the organisation e-mail before textChanged was
            // connected, so the first suggestions are computed by hand.
            refresh();
        }
        row.error = fieldErrorLine(page);
        body->addWidget(row.error);
        setTabOrder(previous, row.editor);
        // The next row continues from the suggestions when there are any, so Tab goes from the
        // e-mail editor to its suggestions and then to the following field.
        previous = row.suggestions ? static_cast<QWidget*>(row.suggestions) : row.editor;
        if (row.suggestions) {
            setTabOrder(row.editor, row.suggestions);
        }
        m_rows.append(row);
    }
    body->addSpacing(12);
    m_create = new QPushButton(texts.connector_send_and_create(), page);
    m_create->setProperty("role", QStringLiteral("raised"));
    body->addWidget(m_create);
    body->addStretch(1);
    setTabOrder(previous, m_create);
    connect(m_create, &QPushButton::clicked, this, &CreateConnectorAccountScreen::create);
    if (m_newsletter) {
        // Return on the box creates, as in the last field: only Space ticks it.
        Theme::goesOnWith(m_newsletter, m_create);
    }
    bindSaveShortcut(this, m_create);

    // Taken after the proposed title and e-mail are in place, so these do not count as changes.
    // The title goes first, as in hasUnsavedChanges(); the two lists must be built alike to be
    // comparable.
    m_startValues = fieldValues();
    m_startValues.prepend(m_title->text());
    // Enter moves to the next text field; in the last one it starts the creation.
    QList<QLineEdit*> editors{m_title};
    editors.append(fieldEditors());
    // The newsletter box is not in this chain, which holds text fields only. Without any declared
    // text field the title is also the last one, and Enter in it creates the account.
    for (qsizetype i = 0; i < editors.size(); ++i) {
        QLineEdit* next = i + 1 < editors.size() ? editors[i + 1] : nullptr;
        connect(editors[i], &QLineEdit::returnPressed, this, [this, next] {
            if (next) {
                next->setFocus(Qt::TabFocusReason);
            } else {
                create();
            }
        });
    }
}

QWidget* CreateConnectorAccountScreen::firstFocus() { return m_title; }

bool CreateConnectorAccountScreen::hasUnsavedChanges() const
{
    QStringList now = fieldValues();
    now.prepend(m_title->text());
    return !m_creating && now != m_startValues;
}

QList<QLineEdit*> CreateConnectorAccountScreen::fieldEditors() const
{
    QList<QLineEdit*> editors;
    for (const FieldRow& row : m_rows) {
        if (row.editor) {
            editors.append(row.editor);
        }
    }
    return editors;
}

// One text per row, in row order, so that value i belongs to declaration i. A row without an
// editor is a newsletter consent and yields "true" or "false" from the shared box.
QStringList CreateConnectorAccountScreen::fieldValues() const
{
    QStringList values;
    for (const FieldRow& row : m_rows) {
        if (row.editor) {
            values.append(row.editor->text());
        } else {
            values.append(m_newsletter && m_newsletter->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    return values;
}

// Checks every text field before giving up, so all errors show at once while the focus goes to the
// topmost one.
void CreateConnectorAccountScreen::create()
{
    if (m_creating) {
        return;
    }
    QWidget* firstError = nullptr;
    if (!showError(m_titleError, requiredError(m_title->text()))) {
        firstError = m_title;
    }
    for (const FieldRow& row : m_rows) {
        if (!row.editor) {
            continue;
        }
        // A declaration that does not say whether it is mandatory counts as optional, and its
        // error line is cleared.
        const bool mandatory = row.declaration.mandatory.value_or(false);
        // showError() stands on the left of && so that it runs for each row. With the test of
        // firstError in front, the rows after the first error would keep outdated messages.
        if (!showError(row.error, mandatory ? requiredError(row.editor->text()) : std::nullopt) && !firstError) {
            firstError = row.editor;
        }
    }
    if (firstError) {
        firstError->setFocus();
        return;
    }
    // Disabling the button is not enough: Enter in the last field calls create() directly, and
    // only the flag stops that.
    m_creating = true;
    m_create->setEnabled(false);
    const QPointer<CreateConnectorAccountScreen> self(this);
    ConnectorStories::onCreateConnectorAccount(
        m_title->text(), m_buttonId, fieldValues(), m_fields, m_url,
        [self](std::exception_ptr failure) {
            // The reason, in the user's language, after the fixed beginning.
            VornalisNotifications::error(l10n().connector_creation_error(errorSentence(failure)));
            // The toast appears even if the screen is gone. If it is still open, the entries are
            // kept and the user can try again.
            if (self) {
                self->m_creating = false;
                self->m_create->setEnabled(true);
            }
        },
        [self](const SaveOutcome& outcome) {
            // The account exists here (and at the partner) even when the server refused it.
            showSaved(l10n().account_created(), outcome);
            if (self) {
                self->m_creating = false;
                self->m_create->setEnabled(true);
                returnToVaultScreen(self);
            }
        });
}

// Gives an editor to the readable e-mail fields only. Fields of other types are left out of
// m_emails, so save() does not hand them over for change.
EditConnectorAccountScreen::EditConnectorAccountScreen(ConnectorAccountState account, QWidget* parent)
    : Screen(parent), m_account(std::move(account))
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* body = makeScrollingPage(this, texts.connector_account_edition());
    QWidget* page = body->parentWidget();
    m_title = new QLineEdit(m_account.name, page);
    body->addWidget(fieldLabel(texts.account_title(), m_title));
    body->addWidget(m_title);
    m_titleError = fieldErrorLine(page);
    body->addWidget(m_titleError);
    QWidget* previous = m_title;
    for (const JsonObject& data : m_account.accountData) {
        SharedFieldStructure field;
        try {
            field = SharedFieldStructure::fromMap(data.json());
        } catch (...) {
            continue; // a field this version cannot read is neither shown nor changed
        }
        if (field.type != RequestableField::email) {
            continue;
        }
        body->addSpacing(12);
        auto* editor = new QLineEdit(storedAddress(field), page);
        body->addWidget(fieldLabel(field.key, editor));
        body->addWidget(editor);
        auto* error = fieldErrorLine(page);
        body->addWidget(error);
        setTabOrder(previous, editor);
        previous = editor;
        connect(editor, &QLineEdit::returnPressed, this, &EditConnectorAccountScreen::save);
        // The whole field is kept with its editor, so that save() can pass the original structure
        // along with the new address.
        m_emails.append({field, editor, error});
    }
    m_note = new QPlainTextEdit(m_account.note.value_or(QString()), page);
    // Without this, Tab would insert a tab character into the note and the keyboard could not move
    // on to the save button.
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(96);
    // QPlainTextEdit has no returnPressed signal as the line edits have, so Enter in the note is
    // caught by eventFilter().
    m_note->installEventFilter(this);
    body->addSpacing(12);
    body->addWidget(fieldLabel(texts.note_label(), m_note));
    body->addWidget(m_note);
    m_save = new QPushButton(QStringLiteral("\u2713  ") + texts.save(), page);
    // The visible text begins with a check mark; the accessible name leaves it out, so a screen
    // reader reads only the word.
    m_save->setAccessibleName(texts.save());
    m_save->setProperty("role", QStringLiteral("raised"));
    body->addSpacing(12);
    body->addWidget(m_save, 0, Qt::AlignHCenter);
    body->addStretch(1);
    setTabOrder(previous, m_note);
    setTabOrder(m_note, m_save);
    connect(m_title, &QLineEdit::returnPressed, this, &EditConnectorAccountScreen::save);
    connect(m_save, &QPushButton::clicked, this, &EditConnectorAccountScreen::save);
    bindSaveShortcut(this, m_save);
    // Must come after all editors are filled, since currentValues() reads each of them; the stored
    // texts then count as unchanged.
    m_startValues = currentValues();
}

QStringList EditConnectorAccountScreen::currentValues() const
{
    QStringList values{m_title->text(), m_note->toPlainText()};
    for (const EmailRow& row : m_emails) {
        values.append(row.editor->text());
    }
    return values;
}

// While a save is running nothing is reported as unsaved, whatever the fields hold.
bool EditConnectorAccountScreen::hasUnsavedChanges() const { return !m_saving && currentValues() != m_startValues; }

QWidget* EditConnectorAccountScreen::firstFocus() { return m_title; }

QList<QLineEdit*> EditConnectorAccountScreen::emailFields() const
{
    QList<QLineEdit*> fields;
    for (const EmailRow& row : m_emails) {
        fields.append(row.editor);
    }
    return fields;
}

// Each e-mail field shown is required here, unlike in the creation form, where the declaration
// decides. Lower-casing serves the test alone: save() passes the address on as it was typed.
std::optional<QString> EditConnectorAccountScreen::emailError(const QString& text)
{
    if (text.isEmpty()) {
        return l10n().field_required();
    }
    // The stored pattern reads lower-case addresses; an address does not change with its case.
    if (!emailRegExp().match(text.toLower()).hasMatch()) {
        return l10n().invalid_format();
    }
    return std::nullopt;
}

bool EditConnectorAccountScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_note && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter saves; Shift+Enter starts a new line of the note.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            save();
            // Returning true consumes the key, so the note does not also get a line break from the
            // Enter that saves.
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void EditConnectorAccountScreen::save()
{
    if (m_saving) {
        return;
    }
    QWidget* firstError = nullptr;
    if (!showError(m_titleError, requiredError(m_title->text()))) {
        firstError = m_title;
    }
    // Parallel lists: the address at index i replaces that of the field at index i. Both are
    // appended in the same pass, even for a row in error, in which case they are dropped by the
    // return below.
    QList<SharedFieldStructure> fields;
    QStringList addresses;
    for (const EmailRow& row : m_emails) {
        if (!showError(row.error, emailError(row.editor->text())) && !firstError) {
            firstError = row.editor;
        }
        fields.append(row.field);
        addresses.append(row.editor->text());
    }
    if (firstError) {
        firstError->setFocus();
        return;
    }
    m_saving = true;
    m_save->setEnabled(false);
    const QPointer<EditConnectorAccountScreen> self(this);
    // Both helpers are copied into the callbacks and so outlive save(). This one reopens the form
    // after a failure, with the entries untouched.
    const auto again = [self] {
        if (self) {
            self->m_saving = false;
            self->m_save->setEnabled(true);
        }
    };
    // Leaves m_saving set, so hasUnsavedChanges() stays false while the screen is being removed,
    // although the fields differ from the starting values.
    const auto close = [self] {
        if (self && self->navigator()) {
            self->navigator()->popScreen(self);
        }
    };
    // The outcomes in order: a refusal without a reason, an end that closes the screen without a
    // toast, a save that reports its outcome and closes, and a refusal whose reason is shown. The
    // two refusals keep the screen open.
    ConnectorStories::onEditConnectorAccount(
        m_account, m_title->text(), m_note->toPlainText(), fields, addresses,
        [again] {
            showSaveRefused(l10n().connector_update_error());
            again();
        },
        close,
        [close](const SaveOutcome& outcome) {
            showSaved(l10n().account_edited(), outcome);
            close();
        },
        [again](std::exception_ptr refusal) {
            VornalisNotifications::error(l10n().connector_update_error_reason(errorSentence(refusal)));
            again();
        });
}

void openConnectorAccountCreation(QString url, QString buttonId, QList<ButtonFieldDeclaration> fields)
{
    navigateTo(std::make_unique<CreateConnectorAccountScreen>(std::move(url), std::move(buttonId), std::move(fields)));
}

} // namespace vornalis
