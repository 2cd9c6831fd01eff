/*
 * Derives the mode of new files and folders from the folder that holds them and applies it with
 * chmod. The parent's mode is read afresh for each grant, so a parent needs its final mode before
 * its children get theirs. makeGrantedPath keeps that order by making missing parents first.
 */
#include "folder_access.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QByteArray local(const QString &path) { return QFile::encodeName(path); }

QString parentOf(const QString &path) { return QFileInfo(path).absolutePath(); }

} // namespace

mode_t folderGrantedMode(const QString &folder, bool isFolder, mode_t wanted)
{
    struct stat st;
    mode_t granted = 0;
    if (::stat(local(folder).constData(), &st) == 0) {
        granted = st.st_mode & 077;
        // A file carries no execute bit of its folder's; a folder keeps the setgid bit that
        // gives what is made in it the folder's group.
        if (!isFolder)
            granted &= 066;
        else
            granted |= st.st_mode & S_ISGID;
    }
    // Setgid passes though wanted lacks it: under a 02775 folder, a subfolder wanted as 0777 gets
    // 02775, a file wanted as 0666 gets 0664.
    return (wanted & 0700) | (granted & (wanted | S_ISGID));
}

bool grantFolderAccess(const QString &path, mode_t wanted)
{
    const bool isFolder = QFileInfo(path).isDir();
    return ::chmod(local(path).constData(), folderGrantedMode(parentOf(path), isFolder, wanted)) == 0;
}

bool grantFolderAccess(int fd, const QString &path, mode_t wanted)
{
    struct stat st;
    const bool isFolder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    return ::fchmod(fd, folderGrantedMode(parentOf(path), isFolder, wanted)) == 0;
}

int makeGrantedFolder(const QString &path)
{
    if (::mkdir(local(path).constData(), 0700) != 0)
        return errno;
    (void)grantFolderAccess(path);
    // A refused grant is no failure: the folder exists, private to its owner.
    return 0;
}

bool makeGrantedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = parentOf(clean);
    // The root is its own parent, which ends the recursion.
    if (parent != clean && !makeGrantedPath(parent))
        return false;
    const int e = makeGrantedFolder(clean);
    // EEXIST counts as success if another program made the folder since the check above.
    return e == 0 || (e == EEXIST && QFileInfo(clean).isDir());
}

void grantFoldersUnder(const QString &root)
{
    // chmod follows links, so NoSymLinks keeps it off folders outside root.
    for (QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
         it.hasNext();)
        (void)grantFolderAccess(it.next());
}

} // namespace files
