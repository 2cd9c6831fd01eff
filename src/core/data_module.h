#pragma once
// The program's single data module: the shared in-memory tables, the backup settings and the
// start-of-run housekeeping. Created once before the login, lives until the program ends.
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "core/bak_cfg.h"
#include "platform/db/mem_table.h"

class TClt_DM1 : public QObject, public BakCfgFields
{
    Q_OBJECT
public:
    explicit TClt_DM1(QObject *owner = nullptr);
    ~TClt_DM1() override;

    db::MemTable FDM_GridCfg{"FDM_GridCfg"};
    db::MemTable FDM_LabelCfg{"FDM_LabelCfg"};
    db::MemTable FDM_Treeview{"FDM_Treeview"};
    db::MemTable FDM_PrintFile{"FDM_PrintFile"};
    db::MemTable FDM_UserInfo{"FDM_UserInfo"};
    db::MemTable FDM_GoodsPrice{"FDM_GoodsPrice"};
    db::MemTable FDM_BakLog{"FDM_BakLog"};

    // Files the backup transfer sends (three texts per file: label, full path, attached name).
    QStringList AttachmentList;

    // Reads the backup settings of config.ini into the fields of BakCfgFields.
    void LoadBakCfg();

    // Report functions offered to print templates; unknown names give an invalid value. The
    // report and print datasets are no members: every print has its own (PrintRun).
    static QVariant ReportUserFunction(const QString &name, const QVariantList &params);
};

extern TClt_DM1 *Clt_DM1;
