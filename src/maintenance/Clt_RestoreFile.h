#pragma once
// 数据恢复: a backup archive (or a bare data-file copy) is chosen, checked and listed; the
// ticked data file and templates are restored and the program starts again.
#include <QDialog>
#include <QVector>
#include <functional>

#include "restore_logic.h"

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFrm_Clt_RestoreFile : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_RestoreFile(QWidget *owner = nullptr);
    ~TFrm_Clt_RestoreFile() override;

    QString BackupFilePath;
    QString ListMessage;
    QVector<RestoreEntry> BackupEntries;

    QLabel *LB_Msg = nullptr;
    QPushButton *SpBtAdd = nullptr, *SpeedButton2 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QMenu *AutoResfreshPop1 = nullptr;
    QAction *N16 = nullptr, *N18 = nullptr, *N4 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn1 = nullptr;

    void SpBtAddClick();
    void SpeedButton2Click();
    void BitBtn4Click();
    void FillRestoreList();
    QVector<RestoreEntry> TickedEntries() const;

signals:
    void finishedWork(); // after a check or restore worker ended (tests wait for it)

protected:
    void done(int r) override;

private:
    void paintItem(QTreeWidgetItem *item);
    void verify(const QString &file);
};

// The open dialog of 选择备份文件 (tests replace it): the chosen file, empty when cancelled.
extern std::function<QString(QWidget *owner, const QString &folder)> RestoreFileDialog;
