/*
 * Asks for a new folder's name and parent, and lets the user choose one internet account. Each
 * dialog closes with a QVariant, or with nothing when cancelled, and a coroutine beside it shows
 * the dialog, waits for that answer and turns it into a typed optional. The form of the answer is
 * therefore a contract between the two: a list of name and parent for the folder, the bare
 * identifier for the account.
 */
#include "gui/credentials/folder_dialogs.h"
#include "gui/credentials/credentials.h"

#include "gui/credentials/folder_picker.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/root_view.h"
#include "gui/theme/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

// m_parentID starts at the root and changes only when the picker emits folderChanged, so there is
// a parent to answer without the picker too.
FolderCreationDialog::FolderCreationDialog(bool withParentChoice, QWidget* parent)
    : InWindowDialog(parent), m_parentID(QStringLiteral("0_0"))
{
    const AppLocalizations& texts = l10n();
    auto* caption = new QLabel(texts.folder_name_label(), this);
    m_name = new QLineEdit(this);
    m_name->setAccessibleName(texts.folder_name_label());
    caption->setBuddy(m_name);
    m_error = new QLabel(this);
    Theme::setTextRole(m_error, TextRole::Danger);
    m_error->hide();
    content()->addWidget(caption);
    content()->addWidget(m_name);
    content()->addWidget(m_error);
    setAccessibleName(texts.add_folder());
    if (withParentChoice) {
        m_parent = new FolderPickerField(this);
        content()->addWidget(m_parent);
        connect(m_parent, &FolderPickerField::folderChanged, this, [this](const QString& id) { m_parentID = id; });
    }
    auto* cancel = addAction(texts.dialog_cancel());
    auto* save = addAction(texts.text_dialog_save(), true);
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    connect(save, &QPushButton::clicked, this, &FolderCreationDialog::submit);
    connect(m_name, &QLineEdit::returnPressed, this, &FolderCreationDialog::submit);
}

QWidget* FolderCreationDialog::firstFocus() { return m_name; }

// Runs for the button and for Return in the name. An empty name keeps the dialog open and puts the
// focus back in the field.
void FolderCreationDialog::submit()
{
    const bool empty = m_name->text().isEmpty();
    m_error->setText(empty ? l10n().field_required() : QString());
    m_error->setVisible(empty);
    if (empty) {
        m_name->setFocus();
        return;
    }
    // Name first, parent second: showFolderCreationDialog() reads them by position. The name Bank
    // with no folder picked gives Bank and 0_0.
    close(QVariant(QStringList{m_name->text(), m_parentID}));
}

QCoro::Task<std::optional<NewFolder>> showFolderCreationDialog(bool withParentChoice)
{
    auto shown = showInWindow(new FolderCreationDialog(withParentChoice));
    const std::optional<QVariant> answer = co_await std::move(shown);
    std::optional<NewFolder> folder;
    if (answer) {
        const QStringList pair = answer->toStringList();
        // An answer that is not a pair counts as cancelled.
        if (pair.size() == 2) {
            folder = NewFolder{pair[0], pair[1]};
        }
    }
    co_return folder;
}

InternetAccountPicker::InternetAccountPicker(InternetAccountStateList accounts, QWidget* parent)
    : InWindowDialog(parent), m_accounts(std::move(accounts))
{
    const AppLocalizations& texts = l10n();
    setClosesOnOutsideClick(true);
    setTitle(texts.select_an_account());
    m_choices = new QComboBox(this);
    m_choices->setAccessibleName(texts.select_an_account());
    for (const auto& account : m_accounts) {
        // The identifier travels as the item's data, so entries with the same name and login stay
        // distinct.
        m_choices->addItem(texts.account_picker_entry(account->name, account->login), account->id);
    }
    // QComboBox selects the first item added to an empty box; -1 undoes that, so the account is a
    // deliberate choice. The handler is connected later, so the button is switched off by hand.
    m_choices->setCurrentIndex(-1);
    m_choices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content()->addWidget(m_choices);
    auto* cancel = addAction(texts.dialog_cancel());
    m_ok = addAction(texts.ok(), true);
    m_ok->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    connect(m_choices, &QComboBox::currentIndexChanged, this, [this](int index) { m_ok->setEnabled(index >= 0); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_choices->currentIndex() >= 0) {
            close(m_choices->currentData());
        }
    });
}

QWidget* InternetAccountPicker::firstFocus() { return m_choices; }

QCoro::Task<std::optional<QString>> showInternetAccountPicker(InternetAccountStateList accounts)
{
    auto shown = showInWindow(new InternetAccountPicker(std::move(accounts)));
    const std::optional<QVariant> answer = co_await std::move(shown);
    std::optional<QString> id;
    if (answer) {
        id = answer->toString();
    }
    co_return id;
}

} // namespace vornalis
