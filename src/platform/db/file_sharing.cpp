#include "file_sharing.h"

namespace db {

bool onNetworkFileSystem(const QString &)
{
    return false;
}

void declareNetworkFolder(const QString &) {}

MaintenanceHold::MaintenanceHold(const QString &) {}

MaintenanceHold::~MaintenanceHold() = default;

bool heldForMaintenance(const QString &)
{
    return false;
}

} // namespace db
