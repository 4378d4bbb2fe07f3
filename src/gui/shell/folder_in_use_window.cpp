/*
 * Builds a small window that names a busy data folder and offers a single OK button. The
 * constructor fills the label from message(), and the button only closes the window, which then
 * deletes itself, so it must be created with new.
 */
#include "gui/shell/folder_in_use_window.h"

#include "gui/l10n/l10n.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornalis {

QString FolderInUseWindow::message(const QString& folder)
{
    // Shows the path as the platform writes it: on Windows, C:/Data/x reads C:\Data\x.
    return l10n().data_folder_in_use(QDir::toNativeSeparators(folder));
}

FolderInUseWindow::FolderInUseWindow(const QString& folder, QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& texts = l10n();
    setWindowTitle(texts.window_title());
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* text = new QLabel(message(folder), this);
    text->setObjectName(QStringLiteral("folderInUseMessage"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(texts.ok(), this);
    ok->setDefault(true);
    ok->setAccessibleName(texts.ok());
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    ok->setFocus();
    // Comes last, since the height hint must count the text and the button row.
    resize(520, sizeHint().height());
}

} // namespace vornalis
