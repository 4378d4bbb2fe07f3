/*
 * Fills one shared list for the current vault, at once for a personal vault and after an awaited
 * request for an organisation. The vault is read before the request and compared again after it.
 */
#include "business_logic/business_state/credential_views/website_list.h"

#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/external_models/perso_websites.h"
#include "business_logic/services/error_reporter.h"

#include <exception>
#include <stdexcept>

namespace vornalis {

ValueNotifier<QList<WebsiteConfig>>& websiteListState()
{
    static ValueNotifier<QList<WebsiteConfig>> state;
    return state;
}

QCoro::Task<void> initWebsiteList()
{
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (!vault->isPro) {
            websiteListState().setValue(persoWebsites());
            co_return;
        }
        const auto orchestrator = vaultListServices().proVault(vault->index);
        if (!orchestrator) {
            // Thrown inside the try, so it ends as a report, like a failed request, and does not
            // reach the awaiting caller.
            throw std::logic_error("No organisation vault under the current vault's index");
        }
        auto asking = orchestrator->getUrlList();
        QList<WebsiteConfig> websites = co_await std::move(asking);
        // The current vault can change while the request is suspended: an answer for a vault no
        // longer current is dropped without a report.
        if (currentVault().value() == vault) {
            websiteListState().setValue(std::move(websites));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, QStringLiteral("initWebsiteList"));
    }
}

} // namespace vornalis
