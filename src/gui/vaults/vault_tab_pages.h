#pragma once
// Where the vault screen finds the pages of its tabs and its settings screen. Each function answers
// a factory, or none while that page is not part of the application; the vault screen shows a tab
// (and the settings button) only when its factory exists, so nobody meets an empty page.
//
// Each function lives in a file of its own next to this header; the engineer of a page changes
// only that file's body to answer a factory, for instance
//     VaultTabPageFactory paymentTabPage() { return [](QWidget* parent) -> QWidget* { return new PaymentsView(parent); }; }
// The page is built the first time its tab is chosen and lives as long as the vault screen.
#include <memory>

class QWidget;

namespace vornalis {

class Screen;

using VaultTabPageFactory = QWidget* (*)(QWidget* parent);
using ScreenFactory = std::unique_ptr<Screen> (*)();

// The payment cards and IBANs of the open vault (payment_tab_page.cpp).
VaultTabPageFactory paymentTabPage();
// The devices of the open vault, personal or organisation (devices_tab_page.cpp); the factory reads
// the current vault's kind.
VaultTabPageFactory devicesTabPage();
// The trusted contacts of a personal vault (contacts_tab_page.cpp); never asked for an organisation
// vault.
VaultTabPageFactory contactsTabPage();
// The settings of the open vault, pushed by the title bar's settings button
// (vault_settings_entry.cpp).
ScreenFactory vaultSettingsScreen();

} // namespace vornalis
