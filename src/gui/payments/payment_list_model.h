#pragma once
// The payment elements of the payments tab as a model: the app-wide filtered payment list, one row
// per element, and the one element the user opened (kept by identifier while it is listed).
#include "business_to_ui_model/payment_element.h"
#include "gui/kit/keyed_list_model.h"

namespace vornalis {

class PaymentListModel : public KeyedListModel<PaymentElementPtr> {
    Q_OBJECT
public:
    enum Role { OpenRole = Qt::UserRole + 1 };

    // Follows the filtered payment list from now on.
    explicit PaymentListModel(QObject* parent = nullptr);

    PaymentElementPtr elementAt(int row) const;
    const QString& openId() const { return m_openId; }
    // Closes the element when it is open, else opens it and closes the other one.
    void toggle(const QString& id);

    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QString keyOf(const PaymentElementPtr& element) const override { return element->id; }

private:
    void follow(const PaymentElementList& elements);

    QString m_openId;
};

} // namespace vornalis
