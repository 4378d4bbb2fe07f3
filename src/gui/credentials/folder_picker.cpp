/*
 * Lets the user choose a folder from the flattened folder tree, either straight from a dialog or
 * through a read-only field that opens it. showFolderPicker() reads the folders and the unusable
 * ones, gives both to a FolderPickerDialog and turns the row number it answers back into a folder.
 * Clicks and keys in the list both end in pick(), which asks for confirmation before it closes the
 * dialog. FolderPickerField shows the current folder and emits folderChanged once the picker has
 * closed, and addFolderPicker() ties that signal to a form's parent identifier.
 */
#include "gui/credentials/folder_picker.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/credentials/folder_stories.h"
#include "gui/kit/credential_screen_parts.h"
#include "gui/kit/current_row.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vornalis {

namespace {

constexpr int kPickerRowHeight = 40;
constexpr int kPickerIndent = 13;

// The cast is unchecked: it holds only for rows whose element is a folder, which is what
// flatFolderListState() must supply. The reference lives no longer than the row's element.
const FolderForDisplay& folderOf(const CredentialElementWithDepthAndFoldState& row)
{
    return static_cast<const FolderForDisplay&>(*row.element);
}

char16_t folderIconOf(const FolderForDisplay& folder)
{
    return folder.isSharedVault ? Icon::folderShared : Icon::folder;
}

// Enter and Space choose the current row, as a click does.
class PickerListView : public QListView {
public:
    using QListView::QListView;
    std::function<void(int)> onChoose;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Without a current row these keys go on to QListView, as do the arrows that move the
        // current row.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && currentIndex().isValid()) {
            onChoose(currentIndex().row());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
};

class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No width of its own: a row is as wide as the list, at every resize.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, kPickerRowHeight}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace

// The picker's rows: each folder with its depth, and whether it can be chosen.
class FolderPickerModel : public QAbstractListModel {
public:
    FolderPickerModel(DisplayRows rows, QSet<QString> unusable, QObject* parent)
        : QAbstractListModel(parent), m_rows(std::move(rows)), m_unusable(std::move(unusable))
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    // Null for a row out of range; isUsable(), data(), paint() and folderAt() rely on that instead
    // of checking the bounds themselves.
    const CredentialElementWithDepthAndFoldState* rowAt(int row) const
    {
        return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
    }
    bool isUsable(int row) const
    {
        const auto* line = rowAt(row);
        return line && !m_unusable.contains(line->element->id);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // A refused folder stays in the list, so the tree keeps its shape, but the view treats it
        // as disabled.
        return isUsable(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* line = rowAt(index.row());
        if (!line) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return folderOf(*line).nameWithChildrenCount();
        default:
            return {};
        }
    }

private:
    DisplayRows m_rows;
    QSet<QString> m_unusable;
};

// Works only on a view whose model is a FolderPickerModel itself; a proxy between them would break
// the cast. The body stands here because it needs the model's full definition.
void PickerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const FolderPickerModel*>(index.model());
    const auto* line = model->rowAt(index.row());
    if (!line) {
        return;
    }
    const FolderForDisplay& folder = folderOf(*line);
    const bool usable = model->isUsable(index.row());
    const QColor grey(Qt::gray);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // x moves right by one indent a level, leaving a guide line for each. In a row from 0 to 399
    // at depth 2 the lines start at 19 and 32 and x ends at 34; the arrow then starts at 34, the
    // folder icon at 60 and the text at 92.
    int x = r.left() + 8;
    for (int level = 0; level < line->depth; ++level) {
        painter->fillRect(QRect(x + 11, r.top(), 2, r.height()), QColor(0xFFE0E0E0));
        x += kPickerIndent;
    }
    painter->setFont(Theme::iconFont(22));
    painter->setPen(usable ? Theme::blue() : grey);
    painter->drawText(QRect(x, r.top(), 24, r.height()), Qt::AlignCenter, iconText(Icon::expandMore));
    painter->setPen(!usable ? grey : folder.isSharedVault || folder.isShared() ? Theme::teal() : Theme::blue());
    painter->drawText(QRect(x + 26, r.top(), 26, r.height()), Qt::AlignCenter, iconText(folderIconOf(folder)));
    painter->setPen(usable ? Theme::blue() : grey);
    painter->drawText(QRect(r.right() - 32, r.top(), 24, r.height()), Qt::AlignCenter, iconText(Icon::chevronRight));
    painter->setFont(option.font);
    // The 40 taken off the right keeps the text clear of the chevron. In the same row the width is
    // 399 - 40 - 34 - 58 = 267, so the text ends at 359 and the chevron's box starts at 367.
    const QRect text(x + 58, r.top(), r.right() - 40 - x - 58, r.height());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(folder.nameWithChildrenCount(), Qt::ElideRight, text.width()));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::teal(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter->restore();
}

FolderPickerDialog::FolderPickerDialog(DisplayRows folders, QSet<QString> unusableIds, QWidget* parent)
    : InWindowDialog(parent)
{
    const AppLocalizations& texts = l10n();
    setTitle(texts.pick_folder_title());
    m_model = new FolderPickerModel(std::move(folders), std::move(unusableIds), this);
    auto* list = new PickerListView(this);
    list->onChoose = [this](int row) { pick(row); };
    m_list = list;
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PickerRowDelegate(m_list));
    // The delegate gives each row the same height, so the view can measure one row and use it for
    // the rest.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAccessibleName(texts.pick_folder_title());
    m_list->setMinimumHeight(240);
    keepCurrentRowWithTheFocus(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
    content()->addWidget(m_list, 1);
    auto* cancel = addAction(texts.dialog_cancel());
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    // The keyboard starts on the first folder that can be chosen.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isUsable(row)) {
            setKeyboardRow(m_list, m_model->index(row));
            break;
        }
    }
}

QWidget* FolderPickerDialog::firstFocus() { return m_list; }

std::optional<FolderForDisplay> FolderPickerDialog::folderAt(int row) const
{
    const auto* line = m_model->rowAt(row);
    if (!line) {
        return std::nullopt;
    }
    return folderOf(*line);
}

// m_asking is set before the question is shown and cleared after it, so a second click or key in
// the meantime is ignored. Answering no leaves this dialog open for another choice; answering yes
// closes it with the row number.
QCoro::Task<void> FolderPickerDialog::pick(int row)
{
    // A refused folder never answers, whatever reaches the list.
    if (m_asking || !m_model->isUsable(row)) {
        co_return;
    }
    const QString name = folderOf(*m_model->rowAt(row)).name;
    const QPointer<FolderPickerDialog> self(this);
    m_asking = true;
    const AppLocalizations& texts = l10n();
    auto asking = showConfirmationDialog(Question::moveToFolder, texts.dialog_cancel(),
                                         texts.pick_folder_question(name), texts.ok());
    const bool confirmed = co_await std::move(asking);
    // The dialog can be deleted or closed while the question is open; self is tested first because
    // isClosed() would read a deleted object.
    if (!self || isClosed()) {
        co_return;
    }
    m_asking = false;
    if (confirmed) {
        close(row);
    }
}

QCoro::Task<std::optional<FolderForDisplay>> showFolderPicker(QStringList disabledFolderIds, bool canPickSharedFolders)
{
    std::optional<FolderForDisplay> picked;
    // This copy lasts through the wait, so the row number answered still points into the rows the
    // dialog showed, even if the state changes meanwhile.
    const DisplayRows folders = flatFolderListState().value();
    const QStringList unusable = useUnusableFoldersForPicker(canPickSharedFolders, disabledFolderIds);
    auto* dialog = new FolderPickerDialog(folders, QSet<QString>(unusable.begin(), unusable.end()));
    auto shown = showInWindow(dialog);
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (answer) {
        const int row = answer->toInt();
        if (row >= 0 && row < folders.size()) {
            picked = folderOf(folders[row]);
        }
    }
    co_return picked;
}

FolderPickerField::FolderPickerField(QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(texts.create_in_folder(), this);
    m_field = new QLineEdit(this);
    m_field->setReadOnly(true);
    m_field->setAccessibleName(texts.create_in_folder());
    m_field->setObjectName(QStringLiteral("folderPickerField"));
    m_field->installEventFilter(this);
    caption->setBuddy(m_field);
    layout->addWidget(caption);
    layout->addWidget(m_field);
    const DisplayRows folders = flatFolderListState().value();
    // setFolder() emits nothing, so the owner does not hear of this first folder and has to start
    // from an identifier of its own, as FolderCreationDialog does with 0_0.
    if (!folders.isEmpty()) {
        setFolder(folderOf(folders.first()));
    }
}

void FolderPickerField::setFolder(const FolderForDisplay& folder)
{
    m_folderId = folder.id;
    // Leaves one icon at a time in the field. deleteLater() waits for the event loop, so an action
    // is not destroyed while its triggered signal is still being delivered.
    for (QAction* action : m_field->actions()) {
        m_field->removeAction(action);
        action->deleteLater();
    }
    QPixmap icon(20, 20);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setFont(Theme::iconFont(20));
        painter.setPen(folder.isSharedVault || folder.isShared() ? Theme::teal() : Theme::blue());
        painter.drawText(icon.rect(), Qt::AlignCenter, iconText(folderIconOf(folder)));
    }
    // The field draws the icon as a button of its own: named, and pressed, as the field is.
    QAction* shown = m_field->addAction(QIcon(icon), QLineEdit::LeadingPosition);
    shown->setText(l10n().pick_folder_title());
    connect(shown, &QAction::triggered, this, [this] { choose(); });
    m_field->setText(folder.name);
}

// Turns a mouse release and the choosing keys on the read-only field into choose(), and returns
// true so that the line edit does not handle them as well. Other keys, Tab among them, pass on.
bool FolderPickerField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        const bool clicked = event->type() == QEvent::MouseButtonRelease;
        bool keyed = false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            keyed = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        if (clicked || keyed) {
            choose();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// m_choosing lets one picker open at a time. After the wait, self is tested before a member is
// touched, since the field may be gone by then.
QCoro::Task<void> FolderPickerField::choose()
{
    if (m_choosing) {
        co_return;
    }
    m_choosing = true;
    const QPointer<FolderPickerField> self(this);
    auto picking = showFolderPicker();
    std::optional<FolderForDisplay> picked = co_await std::move(picking);
    if (!self) {
        co_return;
    }
    m_choosing = false;
    if (!picked) {
        // Dismissing the picker brings the field back to the root folder.
        const DisplayRows folders = flatFolderListState().value();
        // With no folders there is nothing to fall back on: the field keeps what it shows and no
        // signal goes out.
        if (folders.isEmpty()) {
            co_return;
        }
        picked = folderOf(folders.first());
    }
    // The field is updated before the signal, so a slot that looks at it finds the new folder. The
    // signal goes out even when the folder is the same as before.
    setFolder(*picked);
    Q_EMIT folderChanged(m_folderId);
}

// The string is written only on folderChanged, so the caller gives it a starting value. It has to
// live as long as the form, the context object whose deletion ends the connection.
FolderPickerField* addFolderPicker(CredentialFormColumn& fields, QString* parentID)
{
    auto* folder = new FolderPickerField(fields.body);
    fields.column->addWidget(folder);
    QObject::connect(folder, &FolderPickerField::folderChanged, fields.form,
                     [parentID](const QString& id) { *parentID = id; });
    return folder;
}

} // namespace vornalis
