#pragma once
// What a program makes in a folder is for every user the folder lets in: on a share the PCs'
// programs may run as different users, and a file or folder left with the umask's mode (or a
// private one) would lock the others out of their own program's work. A new file or folder gets
// the access the folder it lies in grants to its group and to others, never wider, whatever the
// umask; its owner keeps full access.
#include <QString>
#include <sys/types.h>

namespace files {

// The mode for a new thing in `folder`: the owner's bits of `wanted`, and its group and other
// bits as far as the folder grants them (read and write; execute for folders). `wanted` caps
// it: 0600 for a file never for others is 0660 at most. Where the folder cannot be looked at,
// the owner's bits alone.
mode_t folderGrantedMode(const QString &folder, bool isFolder, mode_t wanted);

// Gives `path` (just made by this run) the mode folderGrantedMode answers for its folder. A file
// system that keeps no modes refuses; its files are everyone's already. False only when the
// change was refused.
bool grantFolderAccess(const QString &path, mode_t wanted = 0777);
bool grantFolderAccess(int fd, const QString &path, mode_t wanted = 0777);

// Makes the folder `path` (its parent exists) with the access its parent grants; 0 or errno.
int makeGrantedFolder(const QString &path);
// QDir::mkpath with every folder it makes given the access of the folder it lies in; false
// when `path` is not a folder afterwards.
bool makeGrantedPath(const QString &path);

// Every folder under `root` (root not included) given the access the folder it lies in grants:
// for what other code unpacked or copied there with the umask's modes, so that another user's
// clean-up can remove it. Files need nothing: removing one takes only its folder's access.
void grantFoldersUnder(const QString &root);

} // namespace files
