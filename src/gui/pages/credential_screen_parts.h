#pragma once
// The parts that the screens of every credential kind share: pushing a screen onto the window,
// going back to the open vault, the column under a title bar, the scrolling holder of a
// credential's cards, and the Save bar pinned under a form.
#include <QList>
#include <QString>

#include <memory>

class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vornalis {

class AppBar;
class Screen;

// Pushes onto the window's navigator; without a window the screen is deleted.
void pushCredentialScreen(Screen* screen);
// Back to the open vault: every screen above the vault screen closes.
void returnToVaultScreen(Screen* from);
// The screen's layout: the title bar, then whatever is added.
QVBoxLayout* screenColumn(Screen* screen, AppBar* bar);
// A scrolling area filling the rest of the column; answers the widget that holds the cards (its
// layout ends with a stretch: insert the cards at 0).
QWidget* addCardHolder(Screen* screen, QVBoxLayout* column);
// "✓ Save" in a bar pinned at the bottom of `outer`.
QPushButton* addPinnedSaveBar(QWidget* form, QVBoxLayout* outer);

// The element of that identifier in a view-model list, looked up quietly (an element deleted
// meanwhile is no failure to report); none when absent.
template <typename T>
std::shared_ptr<const T> findQuietly(const QList<std::shared_ptr<const T>>& list, const QString& id)
{
    for (const auto& candidate : list) {
        if (candidate->id == id) {
            return candidate;
        }
    }
    return nullptr;
}
// The element a screen of cards shows is gone: the screen leaves, when it is on top (the screens
// above it, if any, stay: an edition open on it reports its own failure).
void leaveWhenOnTop(Screen* screen);
// Puts `fresh` first in the card holder in place of `old` (deleted), the keyboard following when
// it was inside `old`; answers whether it was.
bool replaceCards(QWidget* holder, QWidget* old, QWidget* fresh);

} // namespace vornalis
