#pragma once
// What the rest of the window may open of payment cards and IBANs: the payments tab of the vault
// screen, whose own menu opens the rest. Other features and the start-up include this header only;
// the rest of payments/ is its own.
class QWidget;

namespace vornalis {

// The payment cards and IBANs of the open vault, the page of its tab.
QWidget* makePaymentsPage(QWidget* parent);

} // namespace vornalis
