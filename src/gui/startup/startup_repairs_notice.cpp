/*
 * Tells the user what the start-up had to repair, in up to two dialogs: the vault list first, then
 * the settings. Each message function gathers paragraphs, joins them with blank lines and returns
 * an empty string when there is nothing to tell, which `tellRepairsAtStart` takes as a reason to
 * skip that dialog.
 */
#include "gui/startup/startup_repairs_notice.h"

#include "business_logic/platform_and_web_services/settings/preferences.h"
#include "gui/l10n/l10n.h"
#include "gui/shell/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vornalis {

namespace {

// The words of the setting a stored key holds; vault keys are named by what they hold for every
// vault.
QString settingName(const QString& key)
{
    // The vault's number is dropped: "VAULT_12_ABC" is looked up as "ABC", and a key without the
    // prefix as it stands.
    static const QRegularExpression vaultKey(QStringLiteral(R"(^VAULT_\d+_(.+)$)"));
    const QRegularExpressionMatch match = vaultKey.match(key);
    const QString name = match.hasMatch() ? match.captured(1) : key;
    const AppLocalizations& texts = l10n();
    if (name == settings_keys::hasPassword) {
        return texts.setting_reset_vault_password();
    }
    if (name == settings_keys::autoLockDelayInSeconds || name == settings_keys::autolockWithSession) {
        return texts.setting_reset_auto_lock();
    }
    if (name == settings_keys::shouldUseSecureClipboard) {
        return texts.setting_reset_secure_clipboard();
    }
    if (name == settings_keys::usesBiometry) {
        return texts.setting_reset_biometry();
    }
    if (name == settings_keys::foldedFolders) {
        return texts.setting_reset_folded_folders();
    }
    if (name == QStringLiteral("WINDOW_PLACEMENT")) {
        return texts.setting_reset_window_placement();
    }
    // A key without words of its own still gets a general text, so no lost setting goes untold.
    return texts.setting_reset_other();
}

} // namespace

QString recoveredVaultsMessage(const StartupRepairs& repairs)
{
    if (repairs.recoveredVaults.isEmpty() && repairs.unlistedOrganisationVaults.isEmpty()) {
        return QString();
    }
    // The damage is told first, whichever of the two lists made the message necessary.
    QStringList parts{l10n().vault_list_damaged()};
    if (!repairs.recoveredVaults.isEmpty()) {
        QStringList names;
        for (const PersoVaultPublicDescription& description : repairs.recoveredVaults) {
            names.append(QStringLiteral("\u201c%1\u201d").arg(description.name));
        }
        parts.append(l10n().vault_list_recovered_message(names.join(QStringLiteral(", "))));
    }
    if (!repairs.unlistedOrganisationVaults.isEmpty()) {
        parts.append(l10n().vault_list_organisation_files_found());
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString settingsRepairMessage(const StartupRepairs& repairs)
{
    if (!repairs.settings) {
        return QString();
    }
    const FileRepair& repair = *repairs.settings;
    const AppLocalizations& texts = l10n();
    QStringList parts;
    parts.append(repair.damagedCopyPath
                     ? texts.settings_damaged_kept_aside(QDir::toNativeSeparators(*repair.damagedCopyPath))
                     : texts.settings_damaged());
    QStringList reset;
    bool browsersLost = false;
    for (const QString& key : repair.lostKeys) {
        // Lost browser pairings are kept out of the list of reset settings, because they get a
        // paragraph of their own at the end.
        if (key == settings_keys::authorizedSocketClients) {
            browsersLost = true;
        } else if (!reset.contains(settingName(key))) {
            // Keys can share their words: if both auto-lock keys are lost, auto-lock is listed
            // once.
            reset.append(settingName(key));
        }
    }
    if (!reset.isEmpty()) {
        parts.append(texts.settings_damaged_reset(reset.join(QStringLiteral(", "))));
    }
    if (repair.partUnread) {
        parts.append(texts.settings_damaged_unread());
    }
    // A lost key makes the loss of pairings certain. If part of the file was unread, they may be
    // lost without being listed, so the text is conditional.
    if (browsersLost) {
        parts.append(texts.settings_damaged_pair_browsers());
    } else if (repair.partUnread) {
        parts.append(texts.settings_damaged_pair_browsers_if_any());
    }
    return parts.join(QStringLiteral("\n\n"));
}

// `repairs` is taken by value because it is read again after the first dialog was awaited, when a
// caller's object might be gone.
QCoro::Task<void> tellRepairsAtStart(StartupRepairs repairs)
{
    const QString vaults = recoveredVaultsMessage(repairs);
    if (!vaults.isEmpty()) {
        co_await showInformationDialog(vaults, l10n().vault_list_recovered_title());
    }
    const QString settings = settingsRepairMessage(repairs);
    if (!settings.isEmpty()) {
        co_await showInformationDialog(settings, l10n().settings_damaged_title());
    }
}

} // namespace vornalis
