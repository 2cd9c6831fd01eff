#pragma once
// How a database file is shared: by processes of one host, or by PCs on a network share, and
// whether a maintenance run (restore, compaction, repair) holds it.
#include <QString>

namespace db {

// True when the folder of `file`, after following links, lies on a network file system
// (SMB/CIFS, NFS, FUSE, 9P, Ceph, AFS and the like), as statfs() tells. Such a file runs with a
// rollback journal: write-ahead logging's index is memory that only one host's processes share.
bool onNetworkFileSystem(const QString &file);

// For tests: files under `folder` count as lying on a network file system ("" ends that).
void declareNetworkFolder(const QString &folder);

// While it lives, `dataFile` is marked as held by a maintenance run for every process that uses
// it, on this host or another PC on a share: a connection waiting for its lock keeps waiting
// while the mark stands instead of giving up after the usual busy timeout.
class MaintenanceHold
{
public:
    explicit MaintenanceHold(const QString &dataFile);
    ~MaintenanceHold();
    MaintenanceHold(const MaintenanceHold &) = delete;
    MaintenanceHold &operator=(const MaintenanceHold &) = delete;

private:
    int fd_ = -1;
};

// True while some run (of any process) holds `dataFile` for maintenance.
bool heldForMaintenance(const QString &dataFile);

} // namespace db
