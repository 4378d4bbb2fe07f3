#include "gui/startup/qt_file_dialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace vornalis {

namespace {

// "*.csv *.xml" for the extensions "csv", "xml".
QString nameFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return patterns.join(QLatin1Char(' '));
}

// Opens the dialog (the window stays locked while it is open) and answers its one chosen file. The
// keyboard goes back to `window` once it is closed: a window manager may leave it nowhere after a
// dialog of the dialog (the question whether to replace a file).
QCoro::Task<std::optional<QString>> runDialog(QPointer<QFileDialog> dialog, QPointer<QWidget> window)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (window) {
        window->activateWindow();
    }
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().first();
    }
    if (dialog) {
        dialog->deleteLater();
    }
    co_return chosen;
}

// Where a file dialog opens: the user's documents folder, or the home folder when there is none,
// never the folder the program happened to be started from.
QString startingFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) {
        return documents;
    }
    return QDir::homePath();
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString fileName, QStringList extensions)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_window, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter(extensions));
    if (!extensions.isEmpty()) {
        dialog->setDefaultSuffix(extensions.first());
    }
    dialog->setDirectory(startingFolder());
    dialog->selectFile(fileName);
    auto running = runDialog(dialog, m_window);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickFile(QString title, QStringList extensions)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_window, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(extensions));
    dialog->setDirectory(startingFolder());
    auto running = runDialog(dialog, m_window);
    co_return co_await std::move(running);
}

} // namespace vornalis
