#include "gui/shell/vault_home.h"

#include "gui/shell/navigator.h"
#include "gui/shell/root_view.h"

namespace vornalis {

void returnToVaultScreen(Screen* from)
{
    Navigator* navigator = from != nullptr ? from->navigator() : windowNavigator();
    if (navigator != nullptr) {
        navigator->popUntil([](Screen* screen) { return screen->isVaultHome(); });
    }
}

} // namespace vornalis
