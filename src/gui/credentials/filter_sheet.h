#pragma once
// The advanced search and filter dialog: one check box per flag of the credentials filter, each
// change applied at once (the list behind rebuilds while it is open), the flags' rules shown as
// the boxes follow the filter. "OK" only closes it.
#include "business_to_ui_model/credential_filter.h"
#include "gui/shell/in_window_dialog.h"

#include <QCoroTask>

#include <functional>

class QCheckBox;
class QPushButton;
class QToolButton;

namespace vornalis {

class CredentialFilters : public InWindowDialog {
    Q_OBJECT
public:
    explicit CredentialFilters(QWidget* parent = nullptr);

    QString dialogName() const override { return QStringLiteral("credential_filters"); }
    QWidget* firstFocus() override;
    QSize sizeHint() const override { return {560, 620}; }

    // The boxes in the dialog's order.
    QList<QCheckBox*> checkBoxes() const;
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* okButton() const { return m_ok; }

private:
    struct Box {
        QCheckBox* box;
        bool CredentialFilter::*flag;
        std::optional<bool> CredentialFilterChange::*change;
    };
    QCheckBox* addBox(const QString& text, bool CredentialFilter::*flag,
                      std::optional<bool> CredentialFilterChange::*change);
    void refresh();
    void refreshCounts();

    QList<Box> m_boxes;
    QCheckBox* m_weak = nullptr;
    QCheckBox* m_veryWeak = nullptr;
    QPushButton* m_reset;
    QPushButton* m_ok;
};

QCoro::Task<void> showCredentialFilterBottomSheet();

// The footer's button that opens the dialog: a search icon with an orange dot while a filter is
// set.
QToolButton* makeCredentialFilterButton(QWidget* parent);

} // namespace vornalis
