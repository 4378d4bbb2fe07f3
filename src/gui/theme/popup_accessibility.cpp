/*
 * Gives the application an accessible object whose children are its top-level windows, pop-ups
 * included while they show. Once the factory is registered, Qt asks it for an interface when it
 * needs one, and it answers for qApp alone. Counting, indexing and fetching children all go
 * through one helper that reads the windows afresh, so no list has to be kept up to date when a
 * menu opens or closes.
 */
#include "gui/theme/popup_accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

namespace vornalis {

namespace {

// The application as assistive technologies see it: its windows, pop-ups included while shown.
class ApplicationAccessible final : public QAccessibleObject {
public:
    ApplicationAccessible() : QAccessibleObject(qApp) {}

    QWindow* window() const override { return nullptr; }
    int childCount() const override { return int(windows().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compared by the object behind the interface, since windows() lists objects; a window
        // that is not listed gives -1, as null does.
        return child ? int(windows().indexOf(child->object())) : -1;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QObjectList list = windows();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list[index]) : nullptr;
    }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* focusChild() const override
    {
        QWindow* focused = QGuiApplication::focusWindow();
        return focused ? focused->accessibleRoot() : nullptr;
    }
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return QGuiApplication::applicationName();
        case QAccessible::Description:
            return QGuiApplication::applicationFilePath();
        default:
            return {};
        }
    }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }

private:
    // The top-level windows' accessible objects: every window but the desktop, and the pop-ups
    // while they show (a hidden menu is no place to go).
    static QObjectList windows()
    {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop || (window->type() == Qt::Popup && !window->isVisible())) {
                continue;
            }
            // A window without an accessible root, or whose root has no QObject, is left out:
            // child() needs an object to query.
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object()) {
                list.append(root->object());
            }
        }
        return list;
    }
};

QAccessibleInterface* applicationFactory(const QString&, QObject* object)
{
    // Null for any other object leaves it to the other factories.
    return object && object == qApp ? new ApplicationAccessible : nullptr;
}

} // namespace

void installPopupAccessibility()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(applicationFactory);
    }
}

} // namespace vornalis
