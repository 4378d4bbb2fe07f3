#pragma once
// Faults of the engine that fault schedules found and that are not mended yet, one switch each, all
// in this one place. While a switch is on, a schedule accepts what that fault does (its transcript
// says so, "known fault: ...") instead of failing; each has its own regression test, committed
// disabled. Once the fix is merged: enable the regression test, turn the switch off, and the
// schedules hold the engine to the sound behaviour again.
namespace vornalis::test::faults::known {

// An organisation vault's upload (or a shared vault's) whose answer was lost is made again by the
// next synchronisation when the element changed meanwhile: two copies, on the server and here.
inline constexpr bool duplicateAfterLostAnswer = false;

// Changes kept on this device while the server was away do not open once another device changed
// the master password: they are dropped without a word.
inline constexpr bool keptChangesLostAfterPasswordChangedElsewhere = false;

// An un-share whose shared vault the server refuses to delete (the manager right withdrawn) after
// the vault already took the credential back (an upload whose answer was lost, a kill), and the
// credential edited or moved in the vault since: the credential shows twice, in the vault and in its
// shared vault. And an un-share kept unsent and refused at a later synchronisation is taken back
// (one copy, shared) without a word to the user. (Refused as it is made, the un-share is taken back
// and said refused.)
inline constexpr bool unshareRefusedMakesTwoCopies = false;

// A disk that refuses the file of unsent changes: the change is said kept on this device, yet lives
// only in memory, and a kill or a lock loses it.
inline constexpr bool refusedUnsentFileSaidKept = false;

// A device its administrator deactivates drops its offline copy and the changes it kept, without a
// word; after it is authorised again they are missing.
inline constexpr bool deactivatedDeviceDropsKeptChanges = false;

// A shared credential edited while the change cannot be sent (the server away, an upload refused)
// is said saved, yet the screen goes on showing it as it was until the server takes the change.
inline constexpr bool sharedEditShownOnlyOnceSent = false;

// A share whose upload of the vault does not happen, its copy sent (the answer lost), and whose
// changes a quit or a kill then loses: the next start no longer knows the shared vault was a lost
// share, and the credential shows twice, in its folder and shared at the top level. (The same share
// lost at a lock is taken back at the next unlock.)
inline constexpr bool lostShareLeavesItsSharedVault = false;

// Changes kept while the offline copy could not be written (a full or read-only disk) are replayed
// over that older copy at the next start, or a creation made over it takes an identifier a kept
// change names: a kept deletion comes undone, a kept creation lands on another account.
inline constexpr bool keptChangesMisappliedOverAStaleCopy = false;

// The deletion of a shared credential whose answer is lost (the server deleted its shared vault) is
// said failed; the credential is gone once the vault is opened again.
inline constexpr bool lostDeletionAnswerSaidFailed = false;

// A share whose shared vault the server made but whose content it refused ("outdated") is said
// kept only in memory; the next upload of the vault takes the credential out of it, and a kill or a
// lock then loses the credential itself.
inline constexpr bool cutShareLosesTheCredential = false;

// A shared credential un-shared while an edit of it is not sent yet comes back into the vault as it
// was before the edit: the edit, said saved, is lost.
inline constexpr bool unshareDropsThePendingEdit = false;

// A synchronisation that finds the vault changed on the server with nothing of its own to send
// takes the server's shared vaults as they are, dropping their edits not sent yet: a shared
// credential's edit is lost, even one said "saved and synchronised".
inline constexpr bool conflictDropsSharedEdits = false;

// An open vault whose master password another device changed signs in again with the password it
// holds whenever a synchronisation needs a session: after five refusals the server blocks the
// account, and the user's new password is refused for a while on every device.
inline constexpr bool refusedPasswordRetriedUntilBlocked = false;

// While the disk refuses the file of unsent changes, the file keeps the queue and the uploads as
// they were before, and memory alone knows what was sent since: after a lock or a kill, the next
// unlock replays the older queue over the server. A kept creation an upload whose answer was lost
// carried, edited or moved since, is made again (two copies), and a change said synchronised since
// is undone.
inline constexpr bool staleUnsentFileReplayed = false;

} // namespace vornalis::test::faults::known
