/*
 * Builds the page for a failed start: a title, advice to keep the application, and the error with
 * its stack trace in a read-only field. Its sentences are written here in French and English,
 * chosen by the system's language, so the page does not depend on the application's own
 * localisation. Both text functions rethrow the stored exception to learn its type, which the
 * constructor joins into one text.
 */
#include "gui/start_error_view.h"

#include "business_logic/services/exceptions/vornalis_exception.h"
#include "business_logic/services/helpers/stack_trace.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vornalis {

namespace {

bool french() { return QLocale::system().language() == QLocale::French; }

} // namespace

// An exception_ptr can be examined only by rethrowing it, and it must not be null. The program's
// own exception type is caught first because it tells more than what() does.
QString StartErrorView::errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VornalisException& e) {
        const QString text = e.toLogString();
        // The message is added only when the log text lacks it: "StoreError" with "disk full"
        // gives "StoreError: disk full", while a log text that already contains "disk full" stays
        // as it is.
        return e.message() && !text.contains(*e.message()) ? text + QStringLiteral(": ") + *e.message() : text;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString StartErrorView::stackTraceText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VornalisException& e) {
        return e.stackTrace().toString();
    } catch (...) {
        // Other exceptions carry no trace, so this one shows the path to this call, not the place
        // of the throw.
        return StackTrace::capture().toString();
    }
}

StartErrorView::StartErrorView(std::exception_ptr error, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(french() ? QStringLiteral("Vornalis n’a pas pu démarrer.")
                                     : QStringLiteral("Vornalis could not start."),
                             this);
    QFont bigger = title->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    title->setFont(bigger);
    auto* advice = new QLabel(
        french() ? QStringLiteral("Ne désinstallez pas l’application : vos coffres sont enregistrés sur cet "
                                  "appareil. Envoyez le détail ci-dessous au support.")
                 : QStringLiteral("Do not uninstall the application: your vaults are stored on this device. "
                                  "Send the details below to support."),
        this);
    advice->setWordWrap(true);
    auto* details = new QPlainTextEdit(errorText(error) + QStringLiteral("\n\n") + stackTraceText(error), this);
    details->setReadOnly(true);
    details->setAccessibleName(french() ? QStringLiteral("Détail de l’erreur") : QStringLiteral("Error details"));
    layout->addWidget(title);
    layout->addWidget(advice);
    // The stretch gives the details all the spare height, as they can be long.
    layout->addWidget(details, 1);
}

} // namespace vornalis
