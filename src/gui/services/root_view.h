#pragma once
// The content of the window: the screens (navigator) and, above them in this order, the in-window
// dialogs and bottom sheets, the loading overlay and the toasts. While a dialog is open nothing
// behind it takes a click or the keyboard focus; while the loading overlay shows, nothing at all
// does. Escape and Alt+Left are the back action: the top dialog is dismissed, else the top screen
// is asked to leave.
#include "gui/services/in_window_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace vornalis {

class DialogLayer;
class LoadingOverlay;
class Navigator;
class ToastLayer;

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);
    ~RootView() override;

    // The window's root view, or none (stories run without screens in tests).
    static RootView* instance();

    Navigator* navigator() const { return m_navigator; }
    ToastLayer* toasts() const { return m_toasts; }
    LoadingOverlay* loadingOverlay() const { return m_loader; }

    // Opens the dialog above the screens and answers what it closes with.
    QCoro::Task<std::optional<QVariant>> showDialog(InWindowDialog* dialog);
    InWindowDialog* topDialog() const;
    bool isLoaderShown() const;

    // Escape and Alt+Left.
    void systemBack();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateInputBlocking();
    void layoutOverlays();

    QWidget* m_screens;
    Navigator* m_navigator;
    DialogLayer* m_dialogs;
    LoadingOverlay* m_loader;
    ToastLayer* m_toasts;
    QPointer<QWidget> m_focusBeforeBlocking;
};

// Opens the dialog on the window's root view and answers what it closes with; without a window the
// dialog is dropped and the answer is nothing.
QCoro::Task<std::optional<QVariant>> showInWindow(InWindowDialog* dialog);

} // namespace vornalis
