#include "business_to_ui_model/credential_element_state.h"

namespace vornalis {

namespace {
QString optionalText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString baseFields(const CredentialElementState& state)
{
    return QStringLiteral("id: %1, name: %2, parentID: %3, isOneElementSharedVault: %4")
        .arg(state.id, state.name, state.parentID, flag(state.isOneElementSharedVault));
}
} // namespace

// Secrets (codes, passwords, notes) stay out of the text forms: these texts end up in logs.
QString FolderState::toString() const
{
    return QStringLiteral("FolderState(%1, isSharedVault: %2)").arg(baseFields(*this), flag(isSharedVault));
}

QString SecureCodeState::toString() const { return QStringLiteral("SecureCodeState(%1)").arg(baseFields(*this)); }

QString InternetAccountState::toString() const
{
    return QStringLiteral("InternetAccountState(%1, urls: [%2], login: %3, strength: %4)")
        .arg(baseFields(*this), urls.join(QStringLiteral(", ")), login,
             strength ? strengthName(*strength) : QStringLiteral("null"));
}

QString ConnectorAccountState::toString() const
{
    return QStringLiteral("ConnectorAccountState(%1, url: %2, login: %3, note: %4)")
        .arg(baseFields(*this), url, login, note ? QStringLiteral("<set>") : optionalText(note));
}

} // namespace vornalis
