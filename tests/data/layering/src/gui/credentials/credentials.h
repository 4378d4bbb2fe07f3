#pragma once
#include "gui/credentials/credential_tile.h"
