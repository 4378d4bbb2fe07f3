#pragma once
// What the rest of the window may open of payment cards and IBANs: the screens that create one and
// edit one (openCreditCardCreation, openIbanCreation, openPaymentEdition). The payments tab itself
// reaches the vault screen through the factory the vaults declare (paymentTabPage(), defined in
// payment_tab_page.cpp). Other features and the start-up include this header only, never the files
// it names.
#include "gui/payments/payment_screens.h"
