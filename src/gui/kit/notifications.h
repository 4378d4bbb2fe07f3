#pragma once
// What stories, screens and widgets call to tell the user how something went: a toast at the bottom
// of the window (shell/toasts.h draws them). They go to the window that installed itself
// (kit/window_services.h), and nowhere when there is none (a story run without screens, a widget
// tested alone).
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace vornalis {

enum class NotificationType { error, info, success };

class VornalisNotifications {
public:
    static void error(const QString& text);
    // An error toast saying the failure in the user's language (l10n/exception_messages.h).
    static void failure(std::exception_ptr failure);
    static void success(const QString& text);
    static void info(const QString& text);
    // A toast with one action (see shell/toasts.h), offered by `offeredBy`: it goes with the screen
    // that widget lies on (a vault screen leaving as its vault locks takes its offers with it).
    static void withAction(const QString& text, NotificationType type, const QString& actionLabel,
                           std::function<void()> action, QWidget* offeredBy);
    // Keeps the toasts on screen and adds these, the first one lowest.
    static void multiple(const QList<QPair<QString, NotificationType>>& toasts);
    // Takes the toasts on screen away.
    static void clear();
};

} // namespace vornalis
