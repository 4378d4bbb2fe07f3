#pragma once
// Menus and other pop-ups are windows of their own, which the toolkit's accessible application
// leaves out of its children: a screen reader walking the tree from the application never meets
// the menu of a row or of a payment. Once installed, the application's accessible root lists every
// pop-up while it shows, beside the other windows, so that each menu and its named entries are
// reached like the rest of the window.
//
//     installPopupAccessibility(); // once, before anything asks for the application's interface

namespace vornalis {

void installPopupAccessibility();

} // namespace vornalis
