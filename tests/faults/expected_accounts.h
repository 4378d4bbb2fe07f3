#pragma once
// What a fault schedule expects of each account it made, from what the stories told the user: a
// change told saved on this device is the account's version from then on, through locks, kills and
// restarts; a change told kept only in memory may be undone by the next lock, quit or kill, back to
// any version it went through since the last one kept on disk (some may have reached the server
// meanwhile); a change told failed leaves the account as it was; a change the process was killed
// in the middle of may have happened or not. Whatever happened, the account exists at most once.
#include "faults/fault_world.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace vornalis::test::faults {

struct Version {
    QString name;
    QString password;
    QString folder;
    bool shared = false;
    bool operator==(const Version&) const = default;
};
// No version: the account does not exist.
using Expected = std::optional<Version>;
QString toString(const Expected& version);
Version versionOf(const Account& account);

// A difference between what a side holds and what the user was told.
struct Violation {
    enum class Kind {
        duplicate, // an account held more than once
        unexpected, // a version the user was never told of, or one told failed
        lost, // an account told saved is missing, or is back to an earlier version
        sidesDiffer, // this device and the server hold different versions once synchronised
        forbiddenFile, // a file of a vault that forbids offline use
        stuck, // the vault could not be opened or synchronised once every fault was over
        screen, // the open vault showed what the user was never told
    };
    Kind kind;
    QString tag;
    QString text;
};
QString toString(Violation::Kind kind);

class ExpectedAccounts {
public:
    // The user was told `told` of a change of the account `tag` from `before` to `after`;
    // `interrupted`: the process was killed before the story ended.
    void change(const QString& tag, const Expected& before, const Expected& after, const Told& told, bool interrupted);
    // A lock or a quit the user agreed to, or a kill: what only memory kept may be gone.
    void memoryLost();
    // Accepts `version` too, now and after any loss: what an engine fault that is not mended yet
    // leaves (see known_faults.h).
    void alsoAccept(const QString& tag, const Expected& version);
    // What a loss of memory may leave, and one more version it may leave.
    QList<Expected> afterLossOf(const QString& tag) const;
    void alsoAfterLoss(const QString& tag, const Expected& version);
    // The account may go back, at any time, to any version since the last one kept for good (a
    // known fault that drops what is kept without a lock).
    void mayRevert(const QString& tag);
    bool isAccepted(const QString& tag, const Expected& version) const;
    QList<Expected> acceptedOf(const QString& tag) const;
    // The accounts the schedule made or met.
    QStringList tags() const;
    QString acceptedText(const QString& tag) const;

    // What one side shows against the expected versions (duplicates, versions never told).
    QList<Violation> checkSide(const Picture& picture, const QString& side) const;
    // Each side against the expected versions, and against each other.
    QList<Violation> check(const Picture& device, const Picture& server) const;

private:
    struct Entry {
        QList<Expected> accepted{std::nullopt};
        // What a loss of memory may leave: always includes `accepted`.
        QList<Expected> afterLoss{std::nullopt};
    };
    static void add(QList<Expected>& list, const Expected& version);
    std::map<QString, Entry> m_entries;
};

} // namespace vornalis::test::faults
