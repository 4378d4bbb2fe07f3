#pragma once
// The red bar across the top of the window once a lock nobody asked for at that moment (the
// automatic lock, the desktop session's) dropped changes their server had not taken: for each
// vault, how many were not kept. It stays, whatever screen shows, until the user closes it. Each
// such lock is also told by a notification of the desktop, since the window may be waiting in the
// tray when it happens.
#include <QFrame>
#include <QMap>

#include <cstdint>

class QLabel;
class QToolButton;

namespace vornalis {

class DroppedChangesBanner : public QFrame {
    Q_OBJECT
public:
    explicit DroppedChangesBanner(QWidget* parent = nullptr);

    QString shownText() const;
    QToolButton* closeButton() const { return m_close; }
    // The sentence of `count` changes of the vault `index` that were not kept.
    static QString sentence(std::int64_t index, int count);

private:
    void sync();

    QLabel* m_text;
    QToolButton* m_close;
    // What the desktop was told of already, by vault.
    QMap<std::int64_t, int> m_told;
};

} // namespace vornalis
