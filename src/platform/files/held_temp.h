#pragma once
// A temporary folder beside a target, for a writer that renames a file from it onto the target
// once the file is complete, and keeps its scratch files there too. The writer holds the folder
// locked for as long as the writer lives; a writer that was killed leaves it unlocked, and the
// next writer of its kind beside it removes it, so nothing it left stays in the user's folder.
// Where the file system keeps no locks the folder is the writer's own unheld: no clean-up takes
// it, and the writer removes it when it ends.
#include <QString>

namespace files {

class HeldTempFolder
{
public:
    // Makes and holds "<parent>/<prefix>XXXXXX" (six letters or digits), after removing the
    // folders of that name that no living writer holds.
    HeldTempFolder(const QString &parent, const QString &prefix);
    // Removes the folder and what is left in it.
    ~HeldTempFolder();
    HeldTempFolder(const HeldTempFolder &) = delete;
    HeldTempFolder &operator=(const HeldTempFolder &) = delete;

    // "" when the folder is made, else "无法在“<parent>”中创建临时文件夹（<the system's reason>）".
    QString error() const { return error_; }
    QString path() const { return path_; }
    // Renames `name` of the folder onto `target` in one step (an existing target is replaced);
    // "" or why not.
    QString place(const QString &name, const QString &target) const;

private:
    int fd_ = -1;
    QString path_;
    QString error_;
};

// Removes from `parent` the "<prefix>XXXXXX" folders no living writer holds; how many went.
int removeDeadTempFolders(const QString &parent, const QString &prefix);

// Empties `parent` of everything but the folders a living writer holds (HeldTempFolder): a
// clean-up of a shared scratch folder that never takes a running writer's files. The hold is
// flock's: across the PCs of a network share it holds only where the share passes such locks
// on (NFS does). Answers whether everything else went: false when something stayed, as a folder
// whose lock could not be asked where the file system keeps none.
bool emptyFolderExceptHeld(const QString &parent);

// For tests: every folder lock here fails with `error` (ENOLCK: no lock service); 0 ends it.
void failFolderLocksForTest(int error);

} // namespace files
