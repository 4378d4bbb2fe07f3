#pragma once
// What the rest of the window may open of payment cards and IBANs: the payments tab of the vault
// screen, and the screens that create one and edit one (openCreditCardCreation, openIbanCreation,
// openPaymentEdition). Other features and the start-up include this header only, never the files
// it names.
#include "gui/payments/payment_screens.h"

class QWidget;

namespace vornalis {

// The payment cards and IBANs of the open vault, the page of its tab.
QWidget* makePaymentsPage(QWidget* parent);

} // namespace vornalis
