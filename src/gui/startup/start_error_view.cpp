/*
 * Turns a failed start, held as an exception pointer, into a page: localised advice on top and,
 * below it, a read-only field with the failure's text and stack trace. `summary`, `errorText` and
 * `stackTraceText` each examine the same exception on their own and share no state. They are
 * static, so the start-up can also print the summary without reading it from the page.
 */
#include "gui/startup/start_error_view.h"

#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/file_io.h"
#include "business_logic/services/helpers/stack_trace.h"
#include "gui/l10n/l10n.h"
#include "gui/l10n/system_reasons.h"
#include "gui/theme/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vornalis {

QString StartErrorView::summary(const std::exception_ptr& error)
{
    const AppLocalizations& texts = l10n();
    const auto file = [](const std::optional<QString>& path) {
        return QDir::toNativeSeparators(path.value_or(QString()));
    };
    // A file or folder of the data folder that could not be used: what to do about it, then the
    // advice that every failed start gives.
    QString what;
    // The first match wins, and FileAccessError is tried last. A FolderNotWritableException that
    // names no file goes on to that last test, and if nothing matches `what` stays empty.
    if (const auto* notAFile = exceptionAs<NotAFileException>(error)) {
        what = texts.start_file_not_a_file(file(notAFile->message()));
    } else if (const auto* notReadable = exceptionAs<FileNotReadableException>(error)) {
        what = texts.start_file_not_readable(file(notReadable->message()));
    } else if (const auto* notWritable = exceptionAs<FolderNotWritableException>(error);
               notWritable && !notWritable->file().isEmpty()) {
        // The exception names a file but the advice is about its folder: for "/data/a/list.json"
        // the text shows "/data/a".
        what = texts.start_folder_not_writable(file(QFileInfo(notWritable->file()).absolutePath()),
                                               systemReasonWords(notWritable->errorNumber()));
    } else if (const auto* failed = exceptionAs<FileAccessError>(error); failed && !failed->file().isEmpty()) {
        // An error number of 0 means there is no system reason to put into words, so the
        // exception's own text is shown.
        what = texts.start_file_failed(file(failed->file()),
                                       failed->errorNumber() != 0 ? systemReasonWords(failed->errorNumber())
                                                                  : QString::fromUtf8(failed->what()));
    }
    const QString advice = texts.start_error_advice(QStringLiteral(VORNALIS_SUPPORT_EMAIL));
    return what.isEmpty() ? advice : what + QStringLiteral("\n\n") + advice;
}

QString StartErrorView::errorText(const std::exception_ptr& error)
{
    try {
        // Rethrowing lets the handlers below tell the type. `error` must not be null, as
        // rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const VornalisException& e) {
        const QString text = e.toLogString();
        // The message is added only if the log text lacks it: "Failed" with the message "disk
        // full" gives "Failed: disk full", while "Failed: disk full" stays as it is.
        return e.message() && !text.contains(*e.message()) ? text + QStringLiteral(": ") + *e.message() : text;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return l10n().an_error_occured();
    }
}

QString StartErrorView::stackTraceText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VornalisException& e) {
        return e.stackTrace().toString();
    } catch (...) {
        // Other exceptions are not asked for a trace, so this one shows the calls that led here,
        // not the place of the throw.
        return StackTrace::capture().toString();
    }
}

StartErrorView::StartErrorView(std::exception_ptr error, QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& texts = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* advice = new QLabel(summary(error), this);
    advice->setWordWrap(true);
    advice->setAlignment(Qt::AlignCenter);
    advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The failure and its trace, selectable, to send to support.
    auto* details = new QPlainTextEdit(errorText(error) + QStringLiteral("\n\n") + stackTraceText(error), this);
    details->setReadOnly(true);
    // Read and copied from the keyboard too.
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details->setAccessibleName(texts.start_error_details());
    // No frame, but the one that shows it has the keyboard.
    details->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; border: 2px solid transparent; }"
                                          "QPlainTextEdit:focus { border-color: %2; }")
                               .arg(Theme::red().name(), Theme::blue().name()));
    layout->addWidget(advice);
    // The stretch gives the details the height that the advice leaves over.
    layout->addWidget(details, 1);
}

} // namespace vornalis
