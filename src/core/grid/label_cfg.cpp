#include "label_cfg.h"

#include <QLabel>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/mem_table.h"

namespace {

const QString kColon = QStringLiteral("：");

// Labels that carry fixed texts, not field captions.
bool isFixedLabel(const QString &name)
{
    return name == QLatin1String("LB_UpdateLog") || name == QLatin1String("LB_GoodsItem")
           || name == QLatin1String("LB_BillTitle") || name == QLatin1String("LB_RightMsg")
           || name.contains(QLatin1String("LB_Fixed"));
}

} // namespace

void LoadDefaultLabelCfgInto(db::MemTable &target, const QString &gridName)
{
    target.close();
    try {
        db::Connection conn(GridCfgConnDefName);
        target.load(conn.query("select * from xt_gridcfg where gridname='" + SqlQuote(gridName)
                               + "' order by m_showflag asc,m_colno asc"));
    } catch (...) {
        target.close(); // the labels keep their designed captions
    }
}

void LoadLabelCfgInto(db::MemTable &target, const QString &gridName)
{
    const QString condition = "staffid=" + QString::number(CurStaffId) + " and gridname='" + SqlQuote(gridName)
                              + "' and m_showflag=1";
    LoadDataSet(target, 0, "aa_stafflvcfg", "*", "m_colno asc", 1, condition);
    if (!target.isActive() || target.rowCount() == 0)
        LoadDefaultLabelCfgInto(target, gridName);
}

QString CaptionFromCfgIn(const db::MemTable &cfg, const QString &caption)
{
    const int sys = cfg.fieldIndex(QStringLiteral("d_colcaption"));
    const int own = cfg.fieldIndex(QStringLiteral("m_colcaption"));
    if (sys < 0 || own < 0)
        return {};
    for (int r = 0; r < cfg.rowCount(); ++r)
        if (cfg.value(r, sys).toString() + kColon == caption)
            return cfg.value(r, own).toString() + kColon;
    return {};
}

void ApplyLabelCaptionsFrom(const db::MemTable &cfg, QWidget *container)
{
    // No configuration at all (none shipped, or the load failed) leaves the design captions:
    // a form whose every caption went blank could not be filled in.
    if (!container || cfg.rowCount() == 0)
        return;
    for (QObject *child : container->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w)
            continue;
        if (w->metaObject() == &QLabel::staticMetaObject) {
            auto *label = static_cast<QLabel *>(w);
            if (label->isHidden() || isFixedLabel(label->objectName()))
                continue;
            // A visible label that matches no row loses its text, as the operator hid its column.
            const QString text = CaptionFromCfgIn(cfg, label->text());
            label->setText(text);
            QFont f = label->font();
            const int n = int(text.size());
            f.setPointSize(n <= 5 ? 9 : n == 6 ? 7 : 6);
            label->setFont(f);
        } else if (!qobject_cast<QLabel *>(w)) {
            ApplyLabelCaptionsFrom(cfg, w);
        }
    }
}

// The data module exists from before the login to the end; without it there is nothing to use.
void LoadLabelCfg(const QString &gridName)
{
    if (Clt_DM1)
        LoadLabelCfgInto(Clt_DM1->FDM_LabelCfg, gridName);
}
void LoadDefaultLabelCfg(const QString &gridName)
{
    if (Clt_DM1)
        LoadDefaultLabelCfgInto(Clt_DM1->FDM_LabelCfg, gridName);
}
QString CaptionFromCfg(const QString &caption)
{
    return Clt_DM1 ? CaptionFromCfgIn(Clt_DM1->FDM_LabelCfg, caption) : QString();
}
void ApplyLabelCaptions(QWidget *container)
{
    if (Clt_DM1)
        ApplyLabelCaptionsFrom(Clt_DM1->FDM_LabelCfg, container);
}
