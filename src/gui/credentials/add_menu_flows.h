#pragma once
// What the entries of the credential list's add menu do besides opening a screen: create a folder
// (named in a dialog, with its parent when the vault has folders) and create a shared folder
// (named in a dialog for an organisation vault, in the two-name form for a personal vault). Each
// ends in one toast; a dismissed dialog ends without change and without toast.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace vornalis {

// `tab` is the credentials tab: a flow whose tab is gone by the time its dialog answers stops.
QCoro::Task<void> addFolderFlow(QPointer<QWidget> tab);
QCoro::Task<void> createSharedFolderFlow(QPointer<QWidget> tab);

} // namespace vornalis
