#pragma once
// Contacting support: the device context shown to the user, the local logs copied to the
// clipboard, and an e-mail to support prefilled with both. The e-mail reaches the mail
// application as one "mailto:" address handed to the desktop, which runs it as one argument of a
// new process: an address longer than the system allows would open nothing, so the logs are cut to
// fit and the body says so.
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace vornalis {

// The longest "mailto:" address the e-mail is written into: below the largest single process
// argument Linux accepts, with room left for a mail application that passes it on once more.
inline constexpr qsizetype kMaxSupportMailtoLength = 120 * 1024;
// Logs longer than this are not put in the e-mail at all (the placeholder asks for them).
inline constexpr qsizetype kMaxSupportMailLogCharacters = 5'000'000;

// Fills `currentVaultSupportInfo` with "Device type: ...\nOS: ...\nOS Version: ...\nInstall
// type: ...\nVornalis version: ...\nDevice UUID: ...\nVault sync id: ..." (the current personal
// vault's synchronisation id, "N/A" when there is none). A failure is reported under
// "storyGetRequiredSupportInfo" and calls `onError`.
QCoro::Task<void> storyFetchRequiredSupportInfo(std::function<void()> onError);

// Copies the local logs to the clipboard as a sensitive text behind the loading overlay; a
// failure is reported under "storyCopyLogsToClipboard" and calls `onError`.
QCoro::Task<void> storyCopyLogsToClipboard(std::function<void()> onError, std::function<void()> onSuccess);

// What the prefilled e-mail is made of.
struct SupportMailTexts {
    QString address;
    QString subject;
    QString logsPlaceholder;
    // The body, given the device context and the logs.
    std::function<QString(const QString& context, const QString& logs)> body;
    // The line that tells the reader the logs were cut, given how many characters were kept and
    // how many there were.
    std::function<QString(qsizetype kept, qsizetype total)> logsCut;
};

// The "mailto:" address of the e-mail with `logs` in its body, no longer than `maxLength`: when the
// whole logs do not fit, only their beginning (the newest day comes first) is kept, as much as
// fits, behind the line that says they were cut.
QUrl supportMailto(const SupportMailTexts& texts, const QString& context, const QString& logs,
                   qsizetype maxLength = kMaxSupportMailtoLength);

// Opens the prefilled e-mail in the mail application, behind the loading overlay: with the logs
// (a failure to read them is reported and counts as no logs; more than 5,000,000 characters are
// left out), else, or when that could not be opened, with the placeholder in their place; when
// that fails too, `onMissingMailApp`. Any other failure calls `onError`.
QCoro::Task<void> storyOpenPrefilledEmail(SupportMailTexts texts, std::function<void()> onError,
                                          std::function<void()> onMissingMailApp);

} // namespace vornalis
