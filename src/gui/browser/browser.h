#pragma once
// What the rest of the window may open of the browser extensions: pairing a browser and the list of
// authorised ones. Other features include this header only, never the files it names.
#include "gui/browser/browser_setup_screens.h"
