#include "bill_frame.h"

#include <QComboBox>
#include <QMdiSubWindow>

#include "core/load_dataset.h"
#include "platform/db/mem_table.h"

void CloseBillHost(QWidget *frame)
{
    for (QWidget *w = frame; w; w = w->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            sub->close();
            return;
        }
        if (w->isWindow()) {
            w->close();
            return;
        }
    }
}

void LoadPrintStyleBox(QComboBox *box, int styleType)
{
    box->clear();
    db::MemTable styles;
    // Default styles first (yes is stored as 1 here).
    LoadDataSet(styles, 0, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
                QStringLiteral("defaultstyle desc,curno asc"), 0, "flag=" + QString::number(styleType));
    for (int r = 0; r < styles.rowCount(); ++r)
        box->addItem(styles.value(r, "stylename").toString(), styles.value(r, "printcfgid").toInt());
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

QFont BillTitleFont(int pointSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"), QStringLiteral("楷体")});
    f.setPointSize(pointSize);
    f.setBold(true);
    f.setUnderline(true);
    return f;
}
