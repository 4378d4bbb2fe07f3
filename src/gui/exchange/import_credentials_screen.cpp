/*
 * Shows the import page, runs the import behind its button and explains how to get a file out of
 * other password managers. The constructor lays out the page once and makes one card per entry of
 * getPasswordManagersMap; a card's click opens a help dialog built from that entry's instructions.
 * The import itself belongs to storyOnImportPressed: runImport gives it the file picker, the
 * question about deleting the file and a toast for each outcome. Only the success callback leaves
 * the screen, so after a failure the user can choose another file. That callback may outlive the
 * screen and holds only a guarded pointer to it.
 */
#include "gui/exchange/import_credentials_screen.h"
#include "gui/exchange/exchange.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/stories/csv/exchange_stories.h"
#include "gui/kit/app_bar.h"
#include "gui/kit/clipboard_button.h"
#include "gui/kit/notifications.h"
#include "gui/kit/saved_notice.h"
#include "gui/kit/text_label.h"
#include "gui/l10n/exception_messages.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"
#include "vornalis_core/platform_interface/desktop_services.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace vornalis {

namespace {

// At most this many rows left out are named in the toast.
constexpr int kNamedLeftOutRows = 10;

// "- <name>" then, in italics, the remark when there is one.
QWidget* columnLine(const QString& name, const QString& remark, QWidget* parent)
{
    // The trailing stretch takes the spare width, which keeps the name and its remark together at
    // the left.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeLabel(TextRole::Body, QStringLiteral("- ") + name, row));
    if (!remark.isEmpty()) {
        layout->addWidget(makeLabel(TextRole::Aside, remark, row));
    }
    layout->addStretch(1);
    return row;
}

// "1, 4, 7" (with "…" when more rows were left out than are named).
QString leftOutRows(const QList<SkippedImportRow>& skipped)
{
    QStringList rows;
    // Stops at the end of the list or at the limit, whichever comes first. With 12 rows left out,
    // the first 10 are named and the ellipsis follows; with exactly 10, all are named and there is
    // no ellipsis.
    for (qsizetype i = 0; i < skipped.size() && i < kNamedLeftOutRows; ++i) {
        rows.append(QString::number(skipped.at(i).row));
    }
    QString text = rows.join(QStringLiteral(", "));
    if (skipped.size() > kNamedLeftOutRows) {
        text += QStringLiteral(", \u2026");
    }
    return text;
}

// Gives an empty result in three cases the caller cannot tell apart: no file dialogs installed, no
// path returned, or an empty path.
QCoro::Task<std::optional<PickFileResult>> pickImportFile()
{
    std::optional<PickFileResult> out;
    FileDialogs* dialogs = FileDialogs::installed();
    if (dialogs == nullptr) {
        co_return out;
    }
    const QStringList extensions{QStringLiteral("csv"), QStringLiteral("xml"), QStringLiteral("xlsx"),
                                 QStringLiteral("json")};
    auto asking = dialogs->pickFile(l10n().import_choose_file(), extensions);
    const std::optional<QString> path = co_await std::move(asking);
    if (path && !path->isEmpty()) {
        out = PickFileResult{*path};
    }
    co_return out;
}

QCoro::Task<bool> confirmImportedFileDeletion()
{
    const AppLocalizations& texts = l10n();
    auto asking = showConfirmationDialog(Question::deleteImportedFile, texts.import_keep_file(),
                                         texts.import_delete_file_question(), texts.import_delete_file());
    co_return co_await std::move(asking);
}

// Takes the list by value on purpose: the coroutine keeps its own copy while it waits for the
// dialog, whereas a reference could outlive the list it was given.
QCoro::Task<void> openExportHelp(QList<ManagerInstruction> instructions)
{
    auto shown = showInWindow(new ExportPasswordFromAnotherManagerDialog(instructions));
    co_await std::move(shown);
}

} // namespace

// The screen is handed over with its ownership, so nothing here keeps a pointer to it.
void openImportCredentials() { navigateTo(std::make_unique<ImportCredentialsScreen>()); }

ImportCredentialsScreen::ImportCredentialsScreen(QWidget* parent) : Screen(parent)
{
    const AppLocalizations& texts = l10n();
    QVBoxLayout* layout = makeScrollingPage(this, texts.import_title());
    // The widgets below are made children of this body, not of the screen, so that they scroll
    // with the page.
    QWidget* body = layout->parentWidget();
    layout->setSpacing(12);

    layout->addWidget(makeLabel(TextRole::Body, texts.import_intro(), body));
    m_choose = new QPushButton(texts.import_choose_file(), body);
    m_choose->setProperty("role", QStringLiteral("raised"));
    m_choose->setAccessibleName(texts.import_choose_file());
    layout->addWidget(m_choose, 0, Qt::AlignHCenter);
    connect(m_choose, &QPushButton::clicked, this, &ImportCredentialsScreen::runImport);

    layout->addWidget(makeDivider(body));
    layout->addWidget(makeLabel(TextRole::Section, texts.import_how_to_export(), body));
    layout->addWidget(makeLabel(TextRole::Body, texts.import_browsers_intro(), body));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    // QMap iterates in the order of its keys, so the cards follow the order of the PasswordManager
    // enum, not the order in which the entries were inserted.
    const QMap<PasswordManager, PasswordManagerData> managers = getPasswordManagersMap();
    int position = 0;
    QWidget* previous = m_choose;
    for (auto it = managers.cbegin(); it != managers.cend(); ++it, ++position) {
        auto* card = new PasswordManagerCard(it.value(), body);
        // Each card's handler needs its own copy, since `managers` is destroyed at the end of the
        // constructor. QList shares its data implicitly, so the copy is cheap.
        const QList<ManagerInstruction> instructions = it.value().instructions;
        connect(card, &QAbstractButton::clicked, this, [instructions] { openExportHelp(instructions); });
        // Fills two columns row by row: position 3 goes to row 1, column 1, and the seventh card,
        // position 6, stands alone in row 3, column 0.
        grid->addWidget(card, position / 2, position % 2);
        // Chains the keyboard order from the import button through the cards in the order they are
        // shown; `previous` must move on with each card or the chain would break.
        setTabOrder(previous, card);
        previous = card;
    }
    layout->addLayout(grid);

    layout->addWidget(makeDivider(body));
    layout->addWidget(makeLabel(TextRole::Section, texts.import_not_working(), body));
    layout->addWidget(makeLabel(TextRole::Body, texts.import_columns_intro(), body));
    const QString optional = QStringLiteral(" (") + texts.import_optional() + QLatin1Char(')');
    // The column names are literals because they must match what stands in the file, whatever the
    // language of the window; only the remarks around them are translated.
    for (const char* column : {"url", "username", "password"}) {
        layout->addWidget(columnLine(QString::fromLatin1(column), QString(), body));
    }
    layout->addWidget(columnLine(QStringLiteral("name") + optional, QString(), body));
    layout->addWidget(columnLine(QStringLiteral("note") + optional, QString(), body));
    layout->addWidget(columnLine(QStringLiteral("folder") + optional, texts.import_folder_remark(), body));
    layout->addWidget(makeLabel(TextRole::Body, texts.import_excel_warning(), body));
    layout->addWidget(makeLabel(TextRole::Body, QStringLiteral("- ") + texts.import_excel_save_as(), body));
    layout->addWidget(makeLabel(TextRole::Body, QStringLiteral("- ") + texts.import_excel_format(), body));
    layout->addWidget(makeLabel(TextRole::Body, texts.import_keepass_advice(), body));
    layout->addSpacing(128);
    layout->addStretch(1);
}

QWidget* ImportCredentialsScreen::firstFocus() { return m_choose; }

void ImportCredentialsScreen::runImport()
{
    // The import finishes later, and the user may have left the screen by then. QPointer turns
    // null when the screen is destroyed, which the success callback checks before touching it.
    const QPointer<ImportCredentialsScreen> self(this);
    // An import kept on this device ends as an import: its success, why it is not synchronised,
    // then the question about the file, asked only once its elements are on the server.
    auto onSuccess = [self](ImportReport report, SaveOutcome outcome) {
        const AppLocalizations& texts = l10n();
        // The toasts are gathered first and shown in one call, in this order: success, rows left
        // out, folders cut, then whatever concerns synchronisation.
        QList<QPair<QString, NotificationType>> toasts{{texts.import_done(), NotificationType::success}};
        if (!report.skipped.isEmpty()) {
            toasts.append({texts.import_rows_left_out(leftOutRows(report.skipped)), NotificationType::info});
        }
        if (report.foldersCutToDepth > 0) {
            toasts.append({texts.import_folders_cut_to_depth(QString::number(report.foldersCutToDepth),
                                                             QString::number(kMaxImportedFolderDepth)),
                           NotificationType::info});
        }
        toasts += notSynchronisedNotices(outcome);
        // Tells the user why the question about deleting the file has not come yet.
        if (!outcome.synchronised) {
            toasts.append({texts.import_file_kept_until_synchronised(), NotificationType::info});
        }
        VornalisNotifications::multiple(toasts);
        // The toasts above do not need the screen, so they appear even if it is gone. finish() is
        // called only while the screen still exists and has a navigator to leave.
        if (self && self->navigator()) {
            self->finish();
        }
    };
    // The callbacks are told apart by position. The first two and the last take no argument and
    // all show an error, so a swapped pair is easy to miss and would show the wrong sentence.
    storyOnImportPressed([] { VornalisNotifications::error(l10n().import_no_file()); },
                         [] { VornalisNotifications::error(l10n().import_encoding_error()); }, onSuccess,
                         pickImportFile, confirmImportedFileDeletion,
                         [](std::exception_ptr error) { VornalisNotifications::error(errorSentence(error)); },
                         [](QString reason) { VornalisNotifications::error(l10n().import_file_unreadable(reason)); },
                         [] { VornalisNotifications::error(l10n().import_delete_failed()); });
}

PasswordManagerCard::PasswordManagerCard(const PasswordManagerData& data, QWidget* parent) : QAbstractButton(parent)
{
    setFixedHeight(160);
    setMinimumWidth(140);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // This text is not painted by paintEvent; the name the user sees comes from the label added
    // below.
    setText(data.name);
    setAccessibleName(data.name);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* picture = new QLabel(iconText(data.icon), this);
    // The size comes from the manager's data, while the label's height is fixed, so names line up
    // across cards whose icons differ in size.
    picture->setFont(Theme::iconFont(data.iconSize));
    picture->setFixedHeight(64);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("color: %1;").arg(data.colour.name()));
    layout->addWidget(picture);
    auto* name = new QLabel(data.name, this);
    name->setFont(Theme::textFont(14, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addStretch(1);
    // The labels cover part of the card. Letting the mouse through them makes a press on the
    // picture or the name land on the card itself.
    for (QLabel* label : {picture, name}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

// QAbstractButton draws nothing itself, so the background, the pressed look and the focus ring all
// have to be painted here.
void PasswordManagerCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? Theme::lightGrey().darker(110) : Theme::lightGrey());
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    if (hasFocus()) {
        // The ring's pen is 2 wide and centred on the outline, so it reaches 1 beyond it. The
        // inset of 1 leaves room for that: on a card 140 wide the outline runs from 1 to 139 and
        // the ring stays within 0 to 140.
        painter.setPen(QPen(Theme::blue(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

// Return and the keypad's Enter are turned into a click here; other keys, Space among them, go to
// QAbstractButton, which handles Space as a press of the button.
void PasswordManagerCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        // An accepted key stops here and does not travel on to the parent widget.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ExportPasswordFromAnotherManagerDialog::ExportPasswordFromAnotherManagerDialog(
    const QList<ManagerInstruction>& instructions, QWidget* parent)
    : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.export_help_title());
    setClosesOnOutsideClick(true);
    auto* column = new QVBoxLayout;
    column->setSpacing(24);
    for (const ManagerInstruction& step : instructions) {
        // There is no default branch: a new kind of instruction without a case here would leave
        // its step out of the dialog.
        switch (step.kind) {
        case ManagerInstruction::Kind::text:
            column->addWidget(makeLabel(TextRole::Body, step.text, this));
            break;
        case ManagerInstruction::Kind::link:
            // The address is both what the button shows and what it is given to copy, and it keeps
            // to the left instead of filling the column.
            column->addWidget(new ClipboardButton(step.text, texts.link_label(), false, step.text, this), 0,
                              Qt::AlignLeft);
            break;
        case ManagerInstruction::Kind::menuLine: {
            auto* row = new QHBoxLayout;
            // The stretch of 1 gives the text the spare width, which pushes the menu icon to the
            // right edge.
            row->addWidget(makeLabel(TextRole::Body, step.text, this), 1);
            auto* icon = new QLabel(iconText(step.icon), this);
            icon->setFont(Theme::iconFont(24));
            row->addWidget(icon);
            column->addLayout(row);
            break;
        }
        }
    }
    content()->addLayout(column);
    content()->addSpacing(64);
    m_close = addAction(texts.dialog_close(), true);
    connect(m_close, &QPushButton::clicked, this, [this] { close(std::nullopt); });
}

} // namespace vornalis
