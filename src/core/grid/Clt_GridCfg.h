#pragma once
// 表格列配置: the operator edits captions, widths, order and visibility of one grid's columns,
// saves them as his own layout or returns to the shipped one. Shown by OpenGridCfg.
#include <QDialog>

#include "platform/db/mem_table.h"

class QPushButton;
namespace ui { class DataGrid; }

class TFrm_Clt_GridCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_GridCfg(QWidget *parent = nullptr);

    QString GridName;
    QString CfgKind;     // "默认配置" or "自定义配置" after a load
    bool Changed = false;

    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};
    ui::DataGrid *cxGrid1 = nullptr;
    QPushButton *SpeedButton7 = nullptr; // 恢复默认列配置
    QPushButton *BitBtn1 = nullptr;      // 保存(&S)
    QPushButton *BitBtn3 = nullptr;      // 退出(&C)

    // Each runs on a worker behind the wait box; `done` (tests) runs when it has finished.
    void LoadColumns(std::function<void()> done = {});
    void SaveColumns(std::function<void()> done = {});
    void RestoreDefaults(std::function<void()> done = {});
    void SpeedButton7Click();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void postPending();
    void moveToNextCell();
    bool shownOnce_ = false;
};
