#pragma once
// The vault screen's tab bar: one segment per tab of the open vault (an icon with a tooltip and an
// orange badge dot), the selected one filled dark blue. A segment can take the keyboard focus only
// while its tab is not selected (or until the focus leaves it); Return on it selects its tab and
// moves the focus on, Space selects it and leaves the focus there. The devices badge lights
// while the vault is known on fewer than two devices, the contacts badge with the trusted-contact
// warning.
#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace vornalis {

class AppLocalizations;

// The tabs of the vault screen, in the order of the bar.
enum class VaultTab { credentials, payment, devices, contacts };

QString vaultTabTitle(VaultTab tab, const AppLocalizations& texts);
char16_t vaultTabIcon(VaultTab tab);

class VaultTabSegment : public QAbstractButton {
    Q_OBJECT
public:
    VaultTabSegment(VaultTab tab, QWidget* parent = nullptr);

    VaultTab tab() const { return m_tab; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    bool isBadgeLit() const { return m_badge; }
    void setBadgeLit(bool lit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose this segment (click, Return or Space while focused).
    void chosen(vornalis::VaultTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    VaultTab m_tab;
    bool m_badge = false;
};

class VaultTabBar : public QWidget {
    Q_OBJECT
public:
    // One segment per tab, in the given order; the first is selected.
    explicit VaultTabBar(const QList<VaultTab>& tabs, QWidget* parent = nullptr);

    VaultTab selected() const { return m_selected; }
    void select(VaultTab tab);
    // The segment of that tab, or none when the bar does not show it.
    VaultTabSegment* segment(VaultTab tab) const;
    QList<VaultTab> tabs() const;

Q_SIGNALS:
    // The user chose another tab.
    void tabChosen(vornalis::VaultTab tab);

private:
    void watchBadges();

    QList<VaultTabSegment*> m_segments;
    VaultTab m_selected;
};

} // namespace vornalis
