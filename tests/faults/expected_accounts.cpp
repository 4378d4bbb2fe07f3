/*
 * Records which versions of each tagged account a test may find, and compares pictures of the
 * device and the server with them. Each tag has two lists: the versions accepted now, and those
 * that may turn up once memory is lost; a version without a value means that the account is
 * absent. Changes narrow or widen these lists according to what was told about them, and a loss of
 * memory makes the second list the accepted one. A check first holds each side against the
 * accepted versions and then the two sides against each other.
 */
#include "faults/expected_accounts.h"

#include <set>

namespace vornalis::test::faults {

QString toString(const Expected& version)
{
    if (!version) {
        return QStringLiteral("absent");
    }
    // An empty folder is written as "top". All four texts are filled in with one call, so a % in a
    // name is not taken for a placeholder.
    return QStringLiteral("\"%1\" pw %2 in %3%4")
        .arg(version->name, version->password, version->folder.isEmpty() ? QStringLiteral("top") : version->folder,
             version->shared ? QStringLiteral(" shared") : QString());
}

// Reduces an account to the four fields that are compared; a difference in anything else does not
// count.
Version versionOf(const Account& account)
{
    return Version{account.name, account.password, account.folder, account.shared};
}

QString toString(Violation::Kind kind)
{
    // There is no default branch, so a compiler can warn when a new kind has no text. The checks
    // below report only duplicate, unexpected, lost and sidesDiffer.
    switch (kind) {
    case Violation::Kind::duplicate:
        return QStringLiteral("duplicate");
    case Violation::Kind::unexpected:
        return QStringLiteral("unexpected");
    case Violation::Kind::lost:
        return QStringLiteral("lost");
    case Violation::Kind::sidesDiffer:
        return QStringLiteral("sides differ");
    case Violation::Kind::forbiddenFile:
        return QStringLiteral("forbidden file");
    case Violation::Kind::stuck:
        return QStringLiteral("stuck");
    case Violation::Kind::screen:
        return QStringLiteral("screen");
    }
    return {};
}

// Keeps each version once, so that messages do not offer the same alternative twice.
void ExpectedAccounts::add(QList<Expected>& list, const Expected& version)
{
    if (!list.contains(version)) {
        list.append(version);
    }
}

void ExpectedAccounts::change(const QString& tag, const Expected& before, const Expected& after, const Told& told,
                              bool interrupted)
{
    Entry& entry = m_entries[tag];
    Q_UNUSED(before);
    // A change that was neither saved nor interrupted leaves both lists alone: the account must
    // still be as it was.
    if (told.kind != Told::Kind::saved) {
        if (interrupted) {
            // Killed in the middle: done or not, and nothing told of it.
            add(entry.accepted, after);
            add(entry.afterLoss, after);
        }
        return;
    }
    // A saved change replaces all earlier alternatives, so finding the old version from now on is
    // a violation.
    entry.accepted = {after};
    if (told.synchronised || !told.inMemoryOnly) {
        entry.afterLoss = {after};
    } else {
        // Saved in memory only, the new version may or may not survive. With A in the list and B
        // saved this way, B alone is accepted now, but after a loss either A or B is.
        add(entry.afterLoss, after);
    }
}

void ExpectedAccounts::memoryLost()
{
    for (auto& [tag, entry] : m_entries) {
        // The second list itself stays as it is, so a further loss without changes in between
        // accepts the same versions.
        entry.accepted = entry.afterLoss;
    }
}

void ExpectedAccounts::alsoAccept(const QString& tag, const Expected& version)
{
    Entry& entry = m_entries[tag];
    add(entry.accepted, version);
    add(entry.afterLoss, version);
}

QList<Expected> ExpectedAccounts::afterLossOf(const QString& tag) const
{
    auto it = m_entries.find(tag);
    // A tag that was never recorded is expected to be absent. The lookup uses find() because
    // operator[] would add an entry.
    return it == m_entries.end() ? QList<Expected>{std::nullopt} : it->second.afterLoss;
}

// Has no effect on the checks until memoryLost() or mayRevert() brings the version into the
// accepted list.
void ExpectedAccounts::alsoAfterLoss(const QString& tag, const Expected& version)
{
    add(m_entries[tag].afterLoss, version);
}

// Unlike memoryLost(), this keeps the versions accepted so far and adds the others: B accepted,
// with A and B after a loss, gives B or A.
void ExpectedAccounts::mayRevert(const QString& tag)
{
    Entry& entry = m_entries[tag];
    for (const Expected& version : entry.afterLoss) {
        add(entry.accepted, version);
    }
}

bool ExpectedAccounts::isAccepted(const QString& tag, const Expected& version) const
{
    auto it = m_entries.find(tag);
    return it == m_entries.end() ? !version.has_value() : it->second.accepted.contains(version);
}

QList<Expected> ExpectedAccounts::acceptedOf(const QString& tag) const
{
    auto it = m_entries.find(tag);
    return it == m_entries.end() ? QList<Expected>{std::nullopt} : it->second.accepted;
}

QStringList ExpectedAccounts::tags() const
{
    QStringList out;
    for (const auto& [tag, entry] : m_entries) {
        out.append(tag);
    }
    return out;
}

QString ExpectedAccounts::acceptedText(const QString& tag) const
{
    auto it = m_entries.find(tag);
    if (it == m_entries.end()) {
        return QStringLiteral("absent (never made)");
    }
    QStringList texts;
    for (const Expected& version : it->second.accepted) {
        texts.append(toString(version));
    }
    return texts.join(QStringLiteral(" or "));
}

namespace {

QList<Account> withTag(const Picture& picture, const QString& tag)
{
    QList<Account> found;
    for (const Account& account : picture) {
        if (account.tag == tag) {
            found.append(account);
        }
    }
    return found;
}

} // namespace

QList<Violation> ExpectedAccounts::checkSide(const Picture& picture, const QString& side) const
{
    QList<Violation> violations;
    // Tags from both sources are needed: the recorded ones reveal accounts that are missing from
    // the picture, and those in the picture reveal accounts that were never recorded.
    std::set<QString> tags;
    for (const auto& [tag, entry] : m_entries) {
        tags.insert(tag);
    }
    for (const Account& account : picture) {
        tags.insert(account.tag);
    }
    for (const QString& tag : tags) {
        const QList<Account> found = withTag(picture, tag);
        if (found.size() > 1) {
            QStringList copies;
            for (const Account& copy : found) {
                copies.append(copy.toString());
            }
            violations.append({Violation::Kind::duplicate, tag,
                               QStringLiteral("%1 holds %2 copies: %3")
                                   .arg(side)
                                   .arg(found.size())
                                   .arg(copies.join(QStringLiteral("; ")))});
            // With several copies there is no single version to judge, so the tag is reported
            // once, as a duplicate.
            continue;
        }
        const Expected held = found.isEmpty() ? Expected() : Expected(versionOf(found.first()));
        if (!isAccepted(tag, held)) {
            // An account that is there in a version not accepted is unexpected; one that is absent
            // although absence is not accepted is lost.
            violations.append(
                {held ? Violation::Kind::unexpected : Violation::Kind::lost, tag,
                 QStringLiteral("%1 holds %2 %3, expected %4").arg(side, tag, toString(held), acceptedText(tag))});
        }
    }
    return violations;
}

QList<Violation> ExpectedAccounts::check(const Picture& device, const Picture& server) const
{
    QList<Violation> violations =
        checkSide(device, QStringLiteral("this device")) + checkSide(server, QStringLiteral("the server"));
    // The pictures alone are enough here, since a tag absent from both sides cannot differ between
    // them.
    std::set<QString> tags;
    for (const Account& account : device + server) {
        tags.insert(account.tag);
    }
    for (const QString& tag : tags) {
        const QList<Account> onDevice = withTag(device, tag);
        const QList<Account> onServer = withTag(server, tag);
        // Both sides can pass on their own and still disagree: with A and B accepted, the device
        // may hold A and the server B.
        if (onDevice.size() == 1 && onServer.size() == 1
            && !(versionOf(onDevice.first()) == versionOf(onServer.first()))) {
            violations.append({Violation::Kind::sidesDiffer, tag,
                               QStringLiteral("this device holds %1, the server %2")
                                   .arg(onDevice.first().toString(), onServer.first().toString())});
        } else if (onDevice.size() + onServer.size() == 1) {
            // Exactly one account in total means that the other side has none. Tags with several
            // copies on one side match neither branch, as checkSide() has already reported them.
            violations.append(
                {Violation::Kind::sidesDiffer, tag,
                 QStringLiteral("%1 is only on %2")
                     .arg((onDevice + onServer).first().toString(),
                          onDevice.isEmpty() ? QStringLiteral("the server") : QStringLiteral("this device"))});
        }
    }
    return violations;
}

} // namespace vornalis::test::faults
