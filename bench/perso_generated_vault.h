/*
 * Builds its event log from fixed formulas with no random input, so a given element count yields
 * the same log on each call and runs can be compared. Creations number the elements in one
 * sequence, folders, then codes, then accounts, and the edits that follow pick targets from those
 * ranges, so each names an element created earlier. The log is available as a plain list or as
 * content keyed by index. The unlock benchmark installs the engine services before it writes or
 * opens a vault.
 */
#pragma once
// A generated personal vault log for the benchmarks: 10,000 elements by default (folders, internet
// accounts, secure codes) created and then edited, about three events per element in all.
#include "business_logic/business_state/app_state/app_state.h"
#include "business_logic/business_state/neighbours/browser_extension_broadcast.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/external_models/vornalis_event.h"

#include <memory>
#include <vector>

namespace vornalis::bench {

// What a personal vault engine calls while it runs: the app-wide state and vault registry, and
// neighbours that do nothing (no shared vault, no browser extension).
inline void installEngineServices()
{
    installAppWideState();
    installSharedVaultServices(std::make_shared<NoSharedVaultServices>());
    installBrowserExtensionBroadcast(std::make_shared<NoBrowserExtensionBroadcast>());
}

inline std::vector<VornalisEvent> generatedVaultEvents(int elementCount = 10000)
{
    std::vector<VornalisEvent> events;
    // Exact size: one creation and two edits per element, plus the two events at the head, 30,002
    // by default.
    events.reserve(std::size_t(elementCount) * 3 + 2);
    const DateTime start = DateTime::fromParts(2024, 1, 1, 8, 0);
    auto date = [&](int i) { return start.addSeconds(i); };
    events.push_back(PasswordBackupKeyGenerationEvent{
        .passwordBackupKey = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")});
    events.push_back(DeviceAdditionEvent{
        .deviceIndex = 1, .name = QStringLiteral("bench"), .appVersion = QStringLiteral("1.0.0"), .date = start});
    const int folders = elementCount / 20;
    const int codes = elementCount / 4;
    int n = 0;
    // By default folders get 1_0 to 1_499, codes 1_500 to 1_2999 and accounts 1_3000 to 1_9999.
    auto id = [](int i) { return QStringLiteral("1_%1").arg(i); };
    for (int i = 0; i < folders; ++i, ++n) {
        events.push_back(FolderCreationEvent{
            .elId = id(n), .name = QStringLiteral("Folder %1").arg(i), .parentID = QStringLiteral("0_0")});
    }
    // Below 20 elements there is no folder, so this test prevents a remainder by zero and falls
    // back to the parent the folders themselves have.
    auto parentOf = [&](int i) { return folders == 0 ? QStringLiteral("0_0") : id(i % folders); };
    const int firstCode = n;
    for (int i = 0; i < codes; ++i, ++n) {
        events.push_back(SecureCodeCreationEvent{.elId = id(n),
                                                 .name = QStringLiteral("Code %1").arg(i),
                                                 .code = QString::number(100000 + i),
                                                 .parentID = parentOf(i)});
    }
    // Accounts take all that is left, 7,000 of 10,000. BM_UnlockVault expects at least seven
    // tenths, so larger shares for folders or codes would make it report an error.
    const int firstAccount = n;
    for (; n < elementCount; ++n) {
        events.push_back(
            InternetAccountCreationEvent{.elId = id(n),
                                         .name = QStringLiteral("Account %1").arg(n),
                                         .urls = {QStringLiteral("https://site%1.example.com/login").arg(n)},
                                         .login = QStringLiteral("user%1@example.com").arg(n),
                                         .pwd = QStringLiteral("p@ss-%1-word").arg(n),
                                         .note = std::nullopt,
                                         .totp = std::nullopt,
                                         .parentID = parentOf(n),
                                         .date = date(n)});
    }
    // Two edits per element on average: renames, passwords, URLs, moves.
    for (int i = 0; i < elementCount * 2; ++i) {
        // 7919 shares no factor with the default 7,000 accounts, so 7,000 consecutive values of i
        // give 7,000 different targets. For i = 3, 23757 % 7000 = 2757 gives element 5757, created
        // in folder 257 and moved to folder 4.
        const int target = firstAccount + (i * 7919) % (elementCount - firstAccount);
        switch (i % 5) {
        case 0:
            events.push_back(InternetAccountNameEditionEvent{
                .elId = id(target), .name = QStringLiteral("Renamed %1").arg(i), .date = date(i)});
            break;
        case 1:
            events.push_back(InternetAccountPasswordEditionEvent{
                .elId = id(target), .pwd = QStringLiteral("new-%1").arg(i), .date = date(i)});
            break;
        case 2:
            events.push_back(InternetAccountUrlsEditionEvent{
                .elId = id(target), .urls = {QStringLiteral("https://new%1.example.org").arg(i)}, .date = date(i)});
            break;
        case 3:
            events.push_back(
                InternetAccountMoveEvent{.elId = id(target), .parentID = parentOf(i + 1), .date = date(i)});
            break;
        default: {
            // Codes are picked in plain steps and target is not used: i = 4 renames element 504.
            const int codeTarget = firstCode + i % codes;
            events.push_back(SecureCodeNameEditionEvent{
                .elId = id(codeTarget), .name = QStringLiteral("Code edited %1").arg(i), .date = date(i)});
        }
        }
    }
    return events;
}

// The same log as a vault's stored content, numbered from 0 as the server would number it.
inline RawPersoVaultContent generatedVaultContent(int elementCount = 10000)
{
    RawPersoVaultContent content;
    std::int64_t index = 0;
    for (VornalisEvent& event : generatedVaultEvents(elementCount)) {
        // Keys rise by one, so the end is the right hint each time. Events are moved out of a
        // temporary list that nothing else uses.
        content.eventList.emplace_hint(content.eventList.end(), index++, std::move(event));
    }
    return content;
}

} // namespace vornalis::bench
