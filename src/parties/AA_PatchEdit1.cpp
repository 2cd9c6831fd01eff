/*
 * Lets the operator pick one value for a batch update and hands it back to the caller.
 * RunPatchDialog sets PatchMode before the dialog is shown, because the first showEvent uses it to
 * choose the items. Fixed choices are filled at once, while units and areas are loaded by a worker
 * whose second callback fills the combo box. BitBtn2Click copies the selection into the Chosen
 * fields and sets Confirmed, which RunPatchDialog reads after exec returns.
 */
#include "AA_PatchEdit1.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/families/family_hooks.h"
#include "core/families/list_look.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/wait_step.h"

// Builds the controls only. PatchMode is still 0 at this point, so the combo box has to stay empty
// until showEvent.
TFrm_AA_PatchEdit1::TFrm_AA_PatchEdit1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_PatchEdit1"));
    setWindowTitle(QStringLiteral("批量更新"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QDialog { background: #ffffff; }"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(14);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setStyleSheet(QStringLiteral("QFrame#Panel1 { background: #f7f9fc; border: 1px solid #dde4ee; border-radius: 4px; }"));
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(14, 14, 14, 14);
    pl->setSpacing(8);
    Label4 = new QLabel(QStringLiteral("名称："), panel);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setStyleSheet(QStringLiteral("font-weight: bold; color: #27364a; background: transparent; border: none;"));
    BoxGoodsFlag = new QComboBox(panel);
    BoxGoodsFlag->setObjectName(QStringLiteral("BoxGoodsFlag"));
    BoxGoodsFlag->setMaxVisibleItems(20);
    // Sends the combo box's key presses through eventFilter, which handles Enter.
    BoxGoodsFlag->installEventFilter(this);
    pl->addWidget(Label4);
    pl->addWidget(BoxGoodsFlag);
    pl->addStretch(1);
    lay->addWidget(panel, 1);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    BitBtn2 = EditorButton(QStringLiteral("BitBtn2"), QStringLiteral("确定(&O)"), this, true);
    BitBtn3 = EditorButton(QStringLiteral("BitBtn3"), QStringLiteral("取消(&C)"), this, false);
    BitBtn2->setMinimumWidth(100);
    BitBtn3->setMinimumWidth(100);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    lay->addLayout(buttons);
    setFixedSize(380, 165);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { reject(); });
}

// Stores each item's position as its data, and that becomes ChosenValue. For the stop flags, 启用 is
// 0 and 停用 is 1, so selected = 1 offers 停用 first.
void TFrm_AA_PatchEdit1::fillFixed(const QString &label, const QStringList &items, int selected)
{
    Label4->setText(label);
    BoxGoodsFlag->clear();
    for (int i = 0; i < items.size(); ++i)
        BoxGoodsFlag->addItem(items[i], i);
    BoxGoodsFlag->setCurrentIndex(selected);
}

void TFrm_AA_PatchEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog can get more than one show event. Without this guard, a later one would refill the
    // box and lose the operator's choice.
    if (shown_)
        return;
    shown_ = true;
    const QStringList stopFlags{QStringLiteral("启用"), QStringLiteral("停用")};
    switch (PatchMode) {
    case -10:
        fillFixed(QStringLiteral("更新产品停用标志为："), stopFlags, 1);
        emit itemsLoaded();
        return;
    case -11:
        fillFixed(QStringLiteral("更新工程停用标志为："), stopFlags, 1);
        emit itemsLoaded();
        return;
    case -13:
        fillFixed(QStringLiteral("更新厂商停用标志为："), stopFlags, 1);
        emit itemsLoaded();
        return;
    case -12:
        // The positions must stay in step with CompanyPricePolicies, because the chosen position
        // is what gets stored as useprice. Only the wording of the last two entries differs.
        fillFixed(QStringLiteral("更新客户使用价格为："),
                  {QStringLiteral("单价1"), QStringLiteral("单价2"), QStringLiteral("单价3"), QStringLiteral("单价4"),
                   QStringLiteral("单价5"), QStringLiteral("单价6"), QStringLiteral("最新历史价"),
                   QStringLiteral("客户产品价格"), QStringLiteral("客户最新历史价")},
                  0);
        emit itemsLoaded();
        return;
    case 2:
        PickTable = QStringLiteral("aa_unit");
        PickKeyColumn = QStringLiteral("unitid");
        NameColumn = QStringLiteral("unit_name");
        Label4->setText(QStringLiteral("更新产品单位为："));
        break;
    case 8:
        PickTable = QStringLiteral("aa_carea");
        PickKeyColumn = QStringLiteral("careaid");
        NameColumn = QStringLiteral("carea_name");
        Label4->setText(QStringLiteral("更新客户区域为："));
        break;
    default:
        // An unknown mode leaves the box empty with no current item, so OK ends in reject. The
        // signal is still sent, so a listener is not left waiting.
        emit itemsLoaded();
        return;
    }
    // Offers only entries that are not stopped.
    PickCond = QStringLiteral("useflag=0");
    // Shared by both callbacks, so the rows outlive this function and stay valid even if the
    // dialog is gone before the load ends.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Master1"));
    // Copied into locals so that the loading callback does not touch the dialog's members.
    const QString table = PickTable, fields = "name," + PickKeyColumn, cond = PickCond;
    // Becomes null when the dialog is destroyed, which the second callback tests before it uses
    // any control.
    QPointer<TFrm_AA_PatchEdit1> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [rows, table, fields, cond] {
            LoadDataSet(*rows, 0, table, fields, QStringLiteral(" name asc"), 1, cond);
            return QString();
        },
        [self, rows](const QString &) {
            if (!self)
                return;
            self->BoxGoodsFlag->clear();
            // Put ahead of the loaded rows so that the operator can choose nothing: confirming it
            // hands back value 0 with an empty text.
            self->BoxGoodsFlag->addItem(QString(), 0);
            for (int r = 0; r < rows->rowCount(); ++r)
                self->BoxGoodsFlag->addItem(rows->value(r, QStringLiteral("name")).toString(),
                                            rows->value(r, self->PickKeyColumn).toInt());
            // A failed load offers only the empty item, with nothing selected.
            self->BoxGoodsFlag->setCurrentIndex(rows->isActive() ? 0 : -1);
            emit self->itemsLoaded();
        });
}

void TFrm_AA_PatchEdit1::BitBtn2Click()
{
    // Nothing selected (a failed pick-list load): no value is handed back.
    if (BoxGoodsFlag->currentIndex() < 0) {
        reject();
        return;
    }
    ChosenValue = BoxGoodsFlag->currentData().toInt();
    ChosenText = BoxGoodsFlag->currentText();
    // This flag, and not the result of exec, tells RunPatchDialog that there is a choice. Cancel
    // and the window's close button leave it at 0.
    Confirmed = 1;
    accept();
}

// Enter on the combo box, from the main keys or the keypad, moves the focus to OK. Returning true
// ends the key press there, so the dialog does not also act on it and a second Enter is needed to
// confirm.
bool TFrm_AA_PatchEdit1::eventFilter(QObject *o, QEvent *e)
{
    if (o == BoxGoodsFlag && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtn2->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Without a confirmation, choice is left untouched. It may be null if the caller needs only the
// answer. For the fixed modes nameColumn comes back empty, because only the unit and area modes
// set NameColumn.
bool RunPatchDialog(QWidget *owner, int mode, PatchChoice *choice)
{
    TFrm_AA_PatchEdit1 dlg(owner);
    dlg.PatchMode = mode;
    dlg.exec();
    if (dlg.Confirmed != 1)
        return false;
    if (choice) {
        choice->value = dlg.ChosenValue;
        choice->text = dlg.ChosenText;
        choice->nameColumn = dlg.NameColumn;
    }
    return true;
}
