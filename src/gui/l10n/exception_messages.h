#pragma once
// The one sentence shown to the user for each failure of the application's family, in the user's
// language. Failures from outside the family read "An error occured.".
#include <QString>
#include <QStringList>

#include <exception>

namespace vornalis {

class AppLocalizations;
class VornalisException;

QString translateException(const VornalisException& exception, const AppLocalizations& texts);
// The names of the classes of the family that have their own sentence, sorted.
QStringList exceptionClassesWithSentence();
// The sentence of a failure of the family; "An error occured." for anything else or nothing.
QString errorSentence(const std::exception_ptr& error, const AppLocalizations& texts);
QString errorSentence(const std::exception_ptr& error);
// The sentence of the failure that a story's error callback is running for (a refused save: the
// disk is full, the folder cannot be written to); "An error occured." outside such a callback.
QString storyFailureSentence();

} // namespace vornalis
