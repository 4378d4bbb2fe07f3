/*
 * Builds the entry form for one website account, lets the user fill it and hands the result to a
 * callback. The constructor lays out the widgets, copies in the starting account if there is one,
 * connects the change signals and last takes a snapshot that later tells whether anything changed.
 * From then on each edit of the name, login or password refreshes the matching suggestions or the
 * strength advice, while address rows, the note and the one-time password key come through the add
 * menu. What the widgets alone don't tell is kept in the list of address rows, the optional key,
 * the note flag and the parent folder id, and the helpers that redraw from these must run after
 * each change. Saving, by button or by Enter, checks the fields first and calls back only when
 * none has an error.
 */
#include "gui/credentials/internet_account_form.h"

#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/current_row.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/business_state/credential_views/website_list.h"
#include "business_logic/external_models/perso_websites.h"
#include "business_to_ui_model/login_suggestions.h"
#include "gui/credentials/folder_picker.h"
#include "gui/credentials/new_totp_scan_screen.h"
#include "gui/credentials/password_generator_sheet.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/obscure_text_button.h"
#include "gui/kit/steady_label.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vornalis {

namespace {

constexpr char16_t kGeneratorIcon = Icon::password;
constexpr char16_t kRemoveCircleIcon = Icon::removeCircleOutline;
// The parent folder used when there is no starting account or when its parent id is empty.
constexpr char16_t kRootFolder[] = u"0_0";

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both have to be
// tested.
bool isReturn(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

QString warningText(const QString& warning) { return iconText(Icon::warning) + QLatin1Char(' ') + warning; }

// Every warning the estimator may give in the current language.
QStringList possibleStrengthWarnings()
{
    const ZxcvbnTranslations t = ZxcvbnTranslations::forLanguage(l10n().localeName());
    return {t.useAFewWords,
            t.noNeedForSymbols,
            t.addAnotherWord,
            t.longerKeyboardPattern,
            t.avoidDatesAndYears,
            t.capitalization,
            t.reversedWords,
            t.predictableSubstitutions,
            t.shortKeyboardPatterns,
            t.repeats,
            t.sequences,
            t.veryCommonPassword,
            t.similarToCommonPassword,
            t.wordByItself,
            t.commonNames};
}

// A suggestion row comes and goes as the user types; its room stays, so that the fields around
// it never move under the pointer.
QWidget* reservedSpaceFor(SuggestionRow* row)
{
    // The room copies the row's height, so the row must already have its fixed height, which its
    // constructor sets to 48. The room takes the row's place in the caller's layout and becomes
    // its parent; hiding the row then leaves the 48 pixels in use.
    auto* room = new QWidget(row->parentWidget());
    room->setFixedHeight(row->height());
    auto* layout = new QVBoxLayout(room);
    layout->setContentsMargins(0, 0, 0, 0);
    row->setParent(room);
    layout->addWidget(row);
    return room;
}

} // namespace

SuggestionRow::SuggestionRow(const QString& name, QWidget* parent) : QListWidget(parent)
{
    setAccessibleName(name);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setSpacing(2);
    setFixedHeight(48);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: 2px solid transparent; border-radius: 4px; }"
                       "QListWidget::item { background: %1; color: white; border-radius: 14px; padding: 4px 10px; "
                       "font-size: 12px; }"
                       "QListWidget::item:selected { background: %2; }"
                       "QListWidget:focus { border-color: %2; }")
            .arg(Theme::blue().name(), Theme::teal().name()));
    // A click and a key press both end in chosen() with the row's index, so listeners handle one
    // signal only. They look the index up in the list that filled the row.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Q_EMIT chosen(row(item)); });
    keepCurrentRowWithTheFocus(this);
    // Starts hidden because setSuggestions() returns early when the texts are unchanged: a first
    // call with an empty list would otherwise leave an empty row on screen.
    hide();
}

void SuggestionRow::setSuggestions(const QStringList& texts)
{
    // Refilling would drop the current item and the scroll position, so a keystroke that leaves
    // the matches as they were must not touch the list.
    if (texts == suggestions()) {
        return;
    }
    clear();
    addItems(texts);
    setVisible(!texts.isEmpty());
}

QStringList SuggestionRow::suggestions() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i) {
        texts.append(item(i)->text());
    }
    return texts;
}

void SuggestionRow::keyPressEvent(QKeyEvent* event)
{
    // currentRow() is -1 while no item is current; the key then goes on to the base class instead
    // of emitting an index that matches nothing.
    if ((isReturn(event) || event->key() == Qt::Key_Space) && currentRow() >= 0) {
        Q_EMIT chosen(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// A null `start` gives an empty form in the root folder with one blank address row. `start` is
// only read here and no pointer to it is kept. The order matters: widgets first, then the starting
// values, then the change signals, then one refresh of each part, and the snapshot at the very
// end.
InternetAccountForm::InternetAccountForm(const InternetAccountState* start,
                                         std::function<void(InternetAccountFormValues)> onSubmit, Options options,
                                         QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)), m_options(options)
{
    const AppLocalizations& texts = l10n();
    m_estimator.setVornalisZxcvbnTranslations(ZxcvbnTranslations::forLanguage(texts.localeName()));
    m_parentID = start && !start->parentID.isEmpty() ? start->parentID : QString::fromUtf16(kRootFolder);
    if (start) {
        m_totp = start->totp;
    }

    CredentialFormColumn fields(this);
    QWidget* body = fields.body;
    m_column = fields.column;

    if (m_options.websiteSuggestionsShown) {
        m_websites = new SuggestionRow(texts.website_suggestions_name(), body);
        m_column->addWidget(reservedSpaceFor(m_websites));
        connect(m_websites, &SuggestionRow::chosen, this, [this](int index) {
            // The matches are computed again from the current name, the same way refreshWebsites()
            // filled the row, so the index points to the same site; the bounds test covers a
            // website list that changed in between. `matches` is a local list, so it still holds
            // the address after setText() below has triggered a refresh of the row.
            const QList<WebsiteConfig> matches = websitesMatching(websiteListState().value(), m_name->text());
            if (index < 0 || index >= matches.size()) {
                return;
            }
            m_name->setText(matches[index].name);
            // Only the first address row is overwritten. There may be none, as a starting account
            // without addresses creates no row.
            if (!m_urls.isEmpty()) {
                m_urls.first().field->setText(matches[index].url);
            }
            refreshWebsites();
            m_name->setFocus();
        });
    }

    m_name = new QLineEdit(body);
    m_name->setPlaceholderText(texts.website_name_hint());
    m_column->addWidget(fieldLabel(texts.account_title(), m_name));
    m_column->addWidget(m_name);
    m_nameError = fieldErrorLine(body);
    m_column->addWidget(m_nameError);

    m_login = new QLineEdit(body);
    m_login->setPlaceholderText(texts.login_example_hint());
    m_column->addWidget(fieldLabel(texts.login_label(), m_login));
    m_column->addWidget(m_login);
    m_logins = new SuggestionRow(texts.login_suggestions_name(), body);
    m_column->addWidget(reservedSpaceFor(m_logins));
    connect(m_logins, &SuggestionRow::chosen, this, [this](int index) {
        // Works on a copy of the texts, because setText() fires textChanged, and refreshLogins()
        // may then clear and refill the row.
        const QStringList shown = m_logins->suggestions();
        if (index >= 0 && index < shown.size()) {
            m_login->setText(shown[index]);
            m_login->setFocus();
        }
    });

    m_password = new QLineEdit(body);
    m_password->setEchoMode(QLineEdit::Password);
    m_column->addWidget(fieldLabel(texts.password_for_website(), m_password));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    m_passwordEye = new ObscureTextButton(m_password, texts.password_label().toLower(), body);
    passwordRow->addWidget(m_passwordEye);
    m_generator = makeIconButton(kGeneratorIcon, texts.generate_password(), body);
    passwordRow->addWidget(m_generator);
    m_column->addLayout(passwordRow);
    connect(m_generator, &QToolButton::clicked, this, [this] { openGenerator(); });
    // The eye and the generator come right after the password, before the addresses below.
    setTabOrder(m_password, m_passwordEye);
    setTabOrder(m_passwordEye, m_generator);
    // The warning keeps the room of the longest one, so that the fields under it stay put while
    // the password is typed.
    m_warning = new SteadyLabel(body);
    Theme::setTextRole(m_warning, TextRole::Warning);
    QStringList warnings;
    for (const QString& warning : possibleStrengthWarnings()) {
        // Built with the same icon prefix as in rate(), so that the room is measured on the text
        // that is really shown.
        warnings.append(warningText(warning));
    }
    m_warning->setPossibleTexts(warnings);
    m_column->addWidget(m_warning);
    // The advice shows while the password is typed, in a room of its own under the warning: the
    // room keeps the height of the tallest advice whether it shows or not, so that it covers
    // nothing and no field under it moves, neither as the password is typed nor as the focus
    // goes to the next field.
    m_advicePopup = new QFrame(body);
    m_advicePopup->setObjectName(QStringLiteral("strengthAdvice"));
    m_advicePopup->setStyleSheet(QStringLiteral("QFrame#strengthAdvice { background: %1; border: 1px solid #d0d0d0; "
                                                "border-radius: 4px; }")
                                     .arg(Theme::lightGrey().name()));
    auto* adviceColumn = new QVBoxLayout(m_advicePopup);
    adviceColumn->setContentsMargins(10, 6, 10, 6);
    m_suggestions = new QLabel(m_advicePopup);
    m_suggestions->setWordWrap(true);
    m_suggestions->setTextFormat(Qt::RichText);
    m_suggestions->setAttribute(Qt::WA_TransparentForMouseEvents);
    adviceColumn->addWidget(m_suggestions);
    keepRoomWhenHidden(m_advicePopup);
    m_column->addWidget(m_advicePopup);
    m_advicePopup->hide();
    // The filters go in only now because eventFilter() reads the warning label on every event, and
    // a resize also needs the advice frame and its label. The password field is watched for focus
    // changes, the body for changes of width.
    m_password->installEventFilter(this);
    body->installEventFilter(this);

    // The key is a secret: masked until the user asks to see it.
    m_totpRow = new QWidget(body);
    auto* totpLine = new QHBoxLayout(m_totpRow);
    totpLine->setContentsMargins(0, 4, 0, 4);
    auto* totpLabel = new QLabel(texts.totp_code(), m_totpRow);
    m_totpField = new QLineEdit(m_totpRow);
    m_totpField->setReadOnly(true);
    m_totpField->setFocusPolicy(Qt::NoFocus);
    m_totpField->setEchoMode(QLineEdit::Password);
    m_totpField->setAccessibleName(texts.totp_code());
    totpLabel->setBuddy(m_totpField);
    m_totpDelete = makeIconButton(Icon::deleteIcon, texts.delete_label(), m_totpRow);
    totpLine->addWidget(totpLabel);
    totpLine->addWidget(m_totpField, 1);
    totpLine->addWidget(new ObscureTextButton(m_totpField, texts.totp_code(), m_totpRow));
    totpLine->addWidget(m_totpDelete);
    m_column->addWidget(m_totpRow);
    connect(m_totpDelete, &QToolButton::clicked, this, [this] { confirmTotpRemoval(); });

    m_urlLayout = new QVBoxLayout;
    m_urlLayout->setSpacing(6);
    m_column->addLayout(m_urlLayout);

    if (m_options.folderPickerShown) {
        m_folder = addFolderPicker(fields, &m_parentID);
    }

    const NoteBox note = addNoteBox(fields, this);
    m_noteBox = note.box;
    m_note = note.note;

    // Its menu offers what the form does not show yet.
    const AddFieldButton addField = addAddFieldButton(fields, [this] { fillAddMenu(); });
    m_addField = addField.button;
    m_addMenu = addField.menu;

    // Save, pinned under the scrolling fields.
    m_save = fields.finish();
    connect(m_save, &QPushButton::clicked, this, &InternetAccountForm::submit);

    // Starting values.
    if (start) {
        // These values are set before the textChanged signals are connected, so filling the form
        // doesn't run the suggestions and the estimator for each field; the explicit refreshes
        // further down do it once.
        m_name->setText(start->name);
        m_login->setText(start->login);
        m_password->setText(start->password);
        if (start->note) {
            m_note->setPlainText(*start->note);
        }
        for (const QString& url : start->urls) {
            addUrlField(url);
        }
    } else {
        addUrlField();
    }
    // Must be settled before values() is called below, since values() leaves out a note that isn't
    // shown. A starting note that is present but empty counts as no note.
    m_noteShown = start && start->note && !start->note->isEmpty();
    m_noteBox->setVisible(m_noteShown);
    for (QLineEdit* field : {m_name, m_login, m_password}) {
        bindEnter(field);
    }

    // Read once for the life of the form; refreshLogins() only filters this copy as the login is
    // typed.
    m_allLoginSuggestions = loginSuggestionsState().value();
    connect(m_name, &QLineEdit::textChanged, this, &InternetAccountForm::refreshWebsites);
    connect(m_login, &QLineEdit::textChanged, this, &InternetAccountForm::refreshLogins);
    connect(m_password, &QLineEdit::textChanged, this, &InternetAccountForm::rate);
    refreshWebsites();
    refreshLogins();
    refreshTotp();
    rate();
    setTabOrder(m_name, m_login);
    // Taken from the widgets rather than from `start`, so that anything a field alters when it
    // receives its text doesn't count as a change by the user.
    m_startValues = values();
}

// Used for the fixed fields and for each address row. The connection ends by itself when a removed
// row deletes its field.
void InternetAccountForm::bindEnter(QLineEdit* field)
{
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        if (m_options.enterMovesOn) {
            moveFocusOn(field);
        } else {
            submit();
        }
    });
}

void InternetAccountForm::moveFocusOn(QWidget* from)
{
    // The text fields in their order on screen; Enter in the last one saves, as Save does.
    QList<QWidget*> fields = {m_name, m_login, m_password};
    for (const UrlRow& row : m_urls) {
        fields.append(row.field);
    }
    if (m_noteShown) {
        fields.append(m_note);
    }
    // With name, login, password and one address, Enter in the login (index 1) starts at 2 and
    // focuses the password; Enter in the address (index 3) starts at 4, past the end, and falls
    // through to submit(). A widget that isn't in the list gives -1, so i starts at 0, the loop is
    // skipped and nothing happens.
    for (qsizetype i = fields.indexOf(from) + 1; i > 0 && i < fields.size(); ++i) {
        if (fields[i]->isEnabled()) {
            fields[i]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (fields.contains(from)) {
        submit();
    }
}

bool InternetAccountForm::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has already moved the focus when it delivers these events, so hasFocus() in
    // refreshSuggestions() gives the new state. The event still goes on to the field.
    if (watched == m_password && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshSuggestions();
    }
    if (watched == m_warning->parentWidget() && event->type() == QEvent::Resize) {
        placeAdvice();
    }
    if (watched == m_note && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Enter always starts a new line of the note.
        if (isReturn(key) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (m_options.enterMovesOn) {
                moveFocusOn(m_note);
            } else {
                submit();
            }
            // Consumes the key; otherwise the text box would also insert a new line.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InternetAccountForm::rate()
{
    const QString text = m_password->text();
    // An empty field is estimated as a single space, so the estimator never gets an empty text.
    // The result is stored before refreshSuggestions() runs, because that method reads its
    // suggestions and is also called on focus changes without a new estimate.
    m_strength = m_estimator.estimate(text.isEmpty() ? QStringLiteral(" ") : text);
    m_warning->setSteadyText(m_strength.warning.isEmpty() ? QString() : warningText(m_strength.warning));
    refreshSuggestions();
}

namespace {

// The advice: its title in bold, then one line per distinct suggestion.
QString adviceText(const QStringList& suggestions)
{
    QStringList lines;
    for (const QString& suggestion : suggestions) {
        // Escaped because the label shows rich text: a "<" in a translation would otherwise be
        // taken as markup. The suggestions A, A, B give the title and two lines, and an empty list
        // gives an empty text, which makes refreshSuggestions() hide the frame.
        const QString line = QStringLiteral("- ") + suggestion.toHtmlEscaped();
        if (!lines.contains(line)) {
            lines.append(line);
        }
    }
    if (lines.isEmpty()) {
        return QString();
    }
    return QStringLiteral("<b>%1</b><br>%2")
        .arg(l10n().account_form_suggestions().toHtmlEscaped(), lines.join(QStringLiteral("<br>")));
}

// The tallest advice the estimator may give: the four longest suggestions at once (a word with
// capitals, reversed and with substitutions, and a hint to add a word).
QString tallestAdvice()
{
    const ZxcvbnTranslations t = ZxcvbnTranslations::forLanguage(l10n().localeName());
    QStringList suggestions = {t.useAFewWords,       t.noNeedForSymbols, t.addAnotherWord, t.longerKeyboardPattern,
                               t.avoidDatesAndYears, t.capitalization,   t.reversedWords,  t.predictableSubstitutions};
    // Length in characters stands for height here: the longest texts wrap onto the most lines.
    std::sort(suggestions.begin(), suggestions.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return adviceText(suggestions.mid(0, 4));
}

} // namespace

void InternetAccountForm::refreshSuggestions()
{
    const QString advice = m_password->hasFocus() ? adviceText(m_strength.suggestions) : QString();
    m_suggestions->setText(advice);
    m_advicePopup->setVisible(!advice.isEmpty());
}

// Runs on each resize of the form's body, since a narrower column wraps the advice onto more
// lines. The text is laid out in a separate document, so the height is known even while the label
// is empty or hidden.
void InternetAccountForm::placeAdvice()
{
    // The room of the tallest advice at the form's width.
    const QMargins margins = m_advicePopup->contentsMargins() + m_advicePopup->layout()->contentsMargins();
    const QMargins column = m_column->contentsMargins();
    // The lower bound of 120 applies before the frame's margins are taken off. With a body 420
    // wide, column margins of 20 on each side and only the layout's margins of 10 on the frame,
    // the text gets 420 - 40 - 20 = 360. A text 70.4 high then gives 71 + 6 + 6 + 2 = 85.
    const int width = std::max(120, m_column->parentWidget()->width() - column.left() - column.right()) - margins.left()
        - margins.right();
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(m_suggestions->font());
    document.setHtml(tallestAdvice());
    document.setTextWidth(width);
    const int height = int(std::ceil(document.size().height())) + margins.top() + margins.bottom() + 2;
    // Setting the height asks for a new layout, which may resize the body and come back here;
    // skipping an unchanged height ends that cycle.
    if (m_advicePopup->minimumHeight() != height) {
        m_advicePopup->setFixedHeight(height);
    }
}

void InternetAccountForm::refreshWebsites()
{
    if (!m_websites) {
        return;
    }
    QStringList names;
    for (const WebsiteConfig& site : websitesMatching(websiteListState().value(), m_name->text())) {
        names.append(site.name);
    }
    // The names keep the order of the matches, which the handler of chosen() relies on to turn an
    // index back into a site.
    m_websites->setSuggestions(names);
}

void InternetAccountForm::refreshLogins()
{
    m_logins->setSuggestions(suggestionsFor(m_allLoginSuggestions, m_login->text()));
}

void InternetAccountForm::refreshTotp()
{
    // The row and its text both follow m_totp, so this must be called after each change of it.
    // Without a key the field is emptied too, so the old secret doesn't stay in a hidden widget.
    m_totpRow->setVisible(m_totp.has_value());
    m_totpField->setText(m_totp ? m_totp->secret : QString());
}

QList<QLineEdit*> InternetAccountForm::urlFields() const
{
    QList<QLineEdit*> fields;
    for (const UrlRow& row : m_urls) {
        fields.append(row.field);
    }
    return fields;
}

void InternetAccountForm::addUrlField(const QString& text)
{
    auto* row = new QWidget(this);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(row);
    auto* field = new QLineEdit(text, row);
    field->setPlaceholderText(l10n().url_example_hint());
    label->setBuddy(field);
    auto* line = new QHBoxLayout;
    line->addWidget(field, 1);
    QToolButton* remove = nullptr;
    // The row made while the list is empty gets no remove button, so once there is an address row,
    // at least one remains.
    if (!m_urls.isEmpty()) {
        remove = makeIconButton(kRemoveCircleIcon, l10n().remove_url(), row);
        Theme::setTextRole(remove, TextRole::Accent);
        line->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, row] { removeUrlField(row); });
    }
    auto* error = fieldErrorLine(row);
    column->addWidget(label);
    column->addLayout(line);
    column->addWidget(error);
    m_urlLayout->addWidget(row);
    m_urls.append(UrlRow{row, label, field, error, remove});
    bindEnter(field);
    // Keeps the tab order the order of the fields on screen: a row made later would otherwise come
    // after everything made before it, Save included. Each row goes after the last stop of the row
    // above (its remove button, or its field), and its own remove button after its field.
    QWidget* before = m_generator;
    // The new row is already in the list, so the row above it is at size - 2. The first row has
    // none above and follows the generator button.
    if (m_urls.size() > 1) {
        const UrlRow& above = m_urls[m_urls.size() - 2];
        before = above.remove ? static_cast<QWidget*>(above.remove) : above.field;
    }
    QWidget::setTabOrder(before, field);
    if (remove) {
        QWidget::setTabOrder(field, remove);
    }
    refreshUrlLabels();
}

void InternetAccountForm::removeUrlField(QWidget* row)
{
    for (int i = 0; i < m_urls.size(); ++i) {
        if (m_urls[i].row == row) {
            // Computed before the removal, as an index into the shortened list. Removing index 1
            // of three gives min(1, 1) = 1, the row that moves up; removing index 2 gives min(2,
            // 1) = 1, the row above.
            const int next = std::min(i, int(m_urls.size()) - 2);
            m_urls.removeAt(i);
            // The call comes from the clicked signal of a button inside this row, so the row may
            // only be destroyed once that signal is done. It has already left m_urls, so values()
            // and submit() no longer see it.
            row->deleteLater();
            if (next >= 0) {
                m_urls[next].field->setFocus();
            }
            break;
        }
    }
    refreshUrlLabels();
}

// Needed after each addition and removal: the numbers start at 1 and follow the position, and a
// single row has no number. Going from two rows to one therefore changes the label of the row that
// stays.
void InternetAccountForm::refreshUrlLabels()
{
    for (int i = 0; i < m_urls.size(); ++i) {
        const QString text =
            m_urls.size() >= 2 ? l10n().website_url_numbered(QString::number(i + 1)) : l10n().website_url();
        m_urls[i].label->setText(text);
        m_urls[i].field->setAccessibleName(text);
    }
}

void InternetAccountForm::showNote()
{
    m_noteShown = true;
    m_noteBox->show();
    m_note->setFocus();
}

void InternetAccountForm::fillAddMenu()
{
    const AppLocalizations& texts = l10n();
    // Filled afresh from the current state: an address can be added each time, the note and the
    // key only while the form has none.
    m_addMenu->clear();
    m_addMenu->addAction(texts.url_label(), this, [this] {
        addUrlField();
        m_urls.last().field->setFocus();
    });
    if (!m_noteShown) {
        m_addMenu->addAction(texts.note_label(), this, &InternetAccountForm::showNote);
    }
    if (!m_totp) {
        m_addMenu->addAction(texts.totp_label(), this, [this] { askTotpKey(); });
    }
}

QCoro::Task<void> InternetAccountForm::openGenerator()
{
    // The form may be destroyed while the sheet is open. The guarded pointer then turns null and
    // has to be tested after the wait, before any member is used.
    const QPointer<InternetAccountForm> self(this);
    auto picking = showPasswordGeneratorBottomSheet();
    const std::optional<QString> password = co_await std::move(picking);
    if (!self || !password) {
        co_return;
    }
    // The eye is a toggle, so it's clicked only when the password is masked; a click on a visible
    // password would hide it.
    if (m_password->echoMode() == QLineEdit::Password) {
        m_passwordEye->click(); // revealed, and the eye says so
    }
    m_password->setText(*password);
    m_password->deselect();
    m_password->setFocus();
    rate();
}

QCoro::Task<void> InternetAccountForm::askTotpKey()
{
    const QPointer<InternetAccountForm> self(this);
    const std::optional<QVariant> answer = co_await navigateTo(std::make_unique<NewTotpScanScreen>());
    const std::optional<TotpUrlDescriptor> key = NewTotpScanScreen::keyOf(answer);
    if (!self) {
        co_return;
    }
    // Coming back without a key keeps the form as it was; only the focus is restored.
    if (key) {
        m_totp = key;
        refreshTotp();
    }
    // The form shows again with the focus on its first field: the keyboard goes back to the button
    // the key was asked from, where the user was.
    if (m_addField->isVisible()) {
        m_addField->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> InternetAccountForm::confirmTotpRemoval()
{
    const QPointer<InternetAccountForm> self(this);
    auto asking = showDeletionConfirmationDialog(Question::deleteOneTimePasswordKey, l10n().delete_totp_message(),
                                                 l10n().warning_title());
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) {
        co_return;
    }
    m_totp.reset();
    // Masks the field again, so that a key added later doesn't appear in clear because the removed
    // one had been revealed.
    m_totpField->setEchoMode(QLineEdit::Password);
    refreshTotp();
    // The delete button has just been hidden along with its row, so the focus moves to the button
    // whose menu now offers the key again.
    m_addField->setFocus();
}

void InternetAccountForm::setSubmitEnabled(bool enabled)
{
    // The disabled button alone isn't enough: Enter in a field calls submit() directly, which
    // tests this flag.
    m_submitEnabled = enabled;
    m_save->setEnabled(enabled);
}

// Checks every field before stopping, so that all the errors show at once, and gives the focus to
// the first one from the top. Errors left from an earlier attempt are cleared in the same pass.
void InternetAccountForm::submit()
{
    if (!m_submitEnabled) {
        return;
    }
    QWidget* firstError = nullptr;
    // Trimmed for the test only: a name made of spaces is refused, while values() passes the name
    // on as typed.
    const bool nameMissing = m_name->text().trimmed().isEmpty();
    // The error line under the name has its room already: showing it moves nothing.
    m_nameError->setText(nameMissing ? l10n().field_required() : QString());
    m_nameError->setVisible(nameMissing);
    if (nameMissing) {
        firstError = m_name;
    }
    for (const UrlRow& row : m_urls) {
        const QString text = row.field->text();
        QString message;
        // A single empty address is accepted, but with two rows or more each empty one is an
        // error. Strict parsing refuses, for example, an address with a space in it instead of
        // correcting it.
        if (text.isEmpty() && m_urls.size() >= 2) {
            message = l10n().several_empty_urls();
        } else if (!text.isEmpty() && !QUrl(text, QUrl::StrictMode).isValid()) {
            message = l10n().invalid_url();
        }
        row.error->setText(message);
        row.error->setVisible(!message.isEmpty());
        if (!message.isEmpty() && !firstError) {
            firstError = row.field;
        }
    }
    if (firstError) {
        firstError->setFocus();
        return;
    }
    m_onSubmit(values());
}

// Reads the widgets as they are, without any check. The addresses have one entry per row, empty
// ones included, and a hidden or empty note stays unset. Both submit() and isChanged() use this,
// so a new field has to be added here to be saved and noticed.
InternetAccountFormValues InternetAccountForm::values() const
{
    InternetAccountFormValues values;
    values.name = m_name->text();
    values.login = m_login->text();
    values.password = m_password->text();
    for (const UrlRow& row : m_urls) {
        values.urls.append(row.field->text());
    }
    const QString note = m_noteShown ? m_note->toPlainText() : QString();
    if (!note.isEmpty()) {
        values.note = note;
    }
    values.parentID = m_parentID;
    values.totp = m_totp;
    return values;
}

QLabel* InternetAccountForm::strengthWarning() const { return m_warning; }

// Compares contents, not edits: typing something and then restoring the earlier text counts as
// unchanged.
bool InternetAccountForm::isChanged() const { return !(values() == m_startValues); }

} // namespace vornalis
