#pragma once
// 系统设置: the system settings rows and the numbering rules in two grids, saved together.
#include <QDate>
#include <QDialog>

#include "platform/db/mem_table.h"

class QTabWidget;
class QTableView;
class QPushButton;
namespace ui { class BusyIndicator; class MemTableModel; }

extern const char *const kSwitchRemark; // "1---是   0---否"

// A yes/no row keeps "0" or "1"; anything else becomes "1". Other rows keep their text.
QString NormaliseSettingValue(const QString &remark, const QString &value);
// The example code of a numbering rule on a day.
QString BillCodeExample(const QString &billmark, const QString &separator, const QString &codetype,
                        const QString &startno, bool dateSeparator, const QDate &day);
// Brings codetype and startno of a numbering row into range and sets its example.
void NormaliseBillConfigRow(db::MemTable &rules, int row, const QDate &day);
// Saves both tables' changes in one request: "" or the message.
QString SaveSystemSettings(const db::MemTable &settings, const db::MemTable &rules);

class TFrm_Clt_SysCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Clt_SysCfg(QWidget *parent = nullptr);
    ~TFrm_Clt_SysCfg() override;

    bool saved = false;
    QTabWidget *PageControl1 = nullptr;
    QTableView *cxGDBTV_M1 = nullptr, *cxGDBTV_M2 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn1 = nullptr;
    ui::BusyIndicator *AID_Tree = nullptr;
    db::MemTable FDM_Master1{"FDM_Master1"}, FDM_Master2{"FDM_Master2"};

    void BitBtn4Click();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void setupView(QTableView *view, ui::MemTableModel *model);
    ui::MemTableModel *model1_ = nullptr, *model2_ = nullptr;
    bool shown_ = false;
};
