#pragma once
// What the rest of the window may open of the browser extensions: pairing a browser and the list of
// authorised ones, and what the window does on a browser's requests (installed at start-up). Other
// features and the start-up include this header only, never the files it names.
#include "gui/browser/browser_setup_screens.h"
#include "gui/browser/browser_window_events.h"
