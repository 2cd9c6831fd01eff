#pragma once
// 手动备份: the save dialog for the archive, then the backup on a worker behind the main
// window's wait box, and its result.
#include <QString>
#include <functional>

class QWidget;

void ManualBackup();

// The save dialog (tests replace it): the chosen file, empty when cancelled.
extern std::function<QString(QWidget *owner, const QString &proposedPath)> ManualBackupFileDialog;
