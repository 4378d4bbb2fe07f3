#pragma once
// What the rest of the window may open of the browser extensions: the list of authorised browsers,
// and what the start-up installs for them (the screens of a browser's set-up, and what the window
// does on a browser's requests). Other features and the start-up include this header only; the
// rest of browser/ is its own.
namespace vornalis {

// The browsers allowed to reach the vaults, which the user may revoke.
void openBrowserExtensionList();

// Fills the set-up stories' screen callbacks: the vault chooser of a set-up and the code screen.
void useBrowserSetupScreens();

// Installs the browser callbacks once, before links are read; they act on the window's root view
// whenever one exists.
void useBrowserUIEvents();

} // namespace vornalis
