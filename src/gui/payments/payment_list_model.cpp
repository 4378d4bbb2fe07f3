/*
 * Mirrors the app-wide filtered payment list into rows and keeps at most one element open, by
 * identifier, so the choice holds when rows move. A list change goes through follow(), which
 * settles the open identifier before it sets the rows. toggle() changes that identifier between
 * list changes and announces it through OpenRole.
 */
#include "gui/payments/payment_list_model.h"

#include "business_logic/business_state/credential_views/credential_view_states.h"
#include "gui/kit/subscribe.h"

namespace vornalis {

PaymentListModel::PaymentListModel(QObject* parent) : KeyedListModel<PaymentElementPtr>(parent)
{
    subscribe(this, filteredPaymentListState(), [this] { follow(filteredPaymentListState().value()); });
    follow(filteredPaymentListState().value());
}

void PaymentListModel::follow(const PaymentElementList& elements)
{
    // An element that leaves the list is closed, also when it comes back.
    bool openListed = false;
    for (const PaymentElementPtr& element : elements) {
        openListed = openListed || element->id == m_openId;
    }
    if (!openListed) {
        m_openId.clear();
    }
    setRows(elements);
}

PaymentElementPtr PaymentListModel::elementAt(int row) const
{
    const PaymentElementPtr* element = rowAt(row);
    return element ? *element : nullptr;
}

void PaymentListModel::toggle(const QString& id)
{
    // Rows are looked up before and after the change: with row 2 open, toggling row 5 signals 2,
    // then 5. Closing row 2 leaves no open row, so the second lookup is skipped.
    const int before = rowOf(m_openId);
    m_openId = m_openId == id ? QString() : id;
    const int after = rowOf(m_openId);
    for (const int row : {before, after}) {
        if (row >= 0) {
            Q_EMIT dataChanged(index(row), index(row), {OpenRole});
        }
    }
}

QVariant PaymentListModel::data(const QModelIndex& index, int role) const
{
    const PaymentElementPtr element = elementAt(index.row());
    if (!element) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return element->name();
    case OpenRole:
        return !m_openId.isEmpty() && element->id == m_openId;
    default:
        return {};
    }
}

} // namespace vornalis
