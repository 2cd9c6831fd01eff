/*
 * Lists staff in pages, filtered by search text, state and the department chosen in a tree, and
 * starts editing, deleting and password resets. The configuration and the two free functions give
 * the PagedCategoryList base its query parts, and BuildListCond joins them with the current tree
 * node. Loading the tree, deleting and resetting run in the background, then report through
 * signals. Their closing steps hold the window in a QPointer, because it may be closed before they
 * run.
 */
#include "Clt_StaffList.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "AA_StaffEdit1.h"
#include "core/category_tree.h"
#include "core/families/family_logic.h"
#include "core/families/ticked_batch.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "platform/db/connection.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"
#include "staff_rules.h"

PagedListConfig StaffListConfig()
{
    PagedListConfig c;
    c.caption = QStringLiteral("员工目录");
    c.gridName = QStringLiteral("员工目录主项");
    c.table = QStringLiteral("aa_staff");
    c.keyColumn = QStringLiteral("staffid");
    // The alias a is written into the search fields and into StaffListCondition, so it can't be
    // renamed here alone.
    c.listFrom = QStringLiteral("aa_staff a");
    c.listFields = QStringLiteral("a.*");
    c.listOrder = QStringLiteral("staffid asc");
    c.searchModes = {
        {QStringLiteral("模糊查询"), {"a.name", "a.namecode", "a.tablecode", "a.phone", "a.adr", "a.remark"}},
        {QStringLiteral("按员工编号查询"), {"a.tablecode"}},
        {QStringLiteral("按员工姓名查询"), {"a.name", "a.namecode"}},
        {QStringLiteral("按联系电话查询"), {"a.phone"}},
        {QStringLiteral("按地址查询"), {"a.adr"}},
        {QStringLiteral("按备注查询"), {"a.remark"}},
        {QStringLiteral("显示全部"), {}},
    };
    c.moduleWord = QStringLiteral("员工目录");
    c.rightAdd = QStringLiteral("0100403");
    c.rightEdit = QStringLiteral("0100404");
    c.rightDelete = QStringLiteral("0100405");
    c.rightExport = QStringLiteral("0100406");
    c.footer = false;
    return c;
}

QString StaffListCondition(const QString &searchCondition, int state, const QString &department)
{
    QString cond = CategoryListCondition(searchCondition, state, QString(), QString(), QString());
    // Staff are matched by department name, not by id. For 财务部 this adds: and
    // a.department_name='财务部'. SqlQuote keeps a quote within the name from ending the literal.
    if (!department.isEmpty())
        cond += " and a.department_name='" + SqlQuote(department) + "'";
    return cond;
}

QString StaffListFields(const QVector<GridColumnCfg> &cols)
{
    // The key comes first whatever columns are shown, because deleting and resetting a password
    // need staffid. Columns name (no byField) and f (byField g) give "staffid,name,f,g"; no
    // columns give "staffid".
    QString s = QStringLiteral("staffid");
    for (const GridColumnCfg &c : cols) {
        s += "," + c.field;
        if (!c.byField.isEmpty())
            s += "," + c.byField;
    }
    return s;
}

TFrm_Clt_StaffList::TFrm_Clt_StaffList(QWidget *owner) : PagedCategoryList(StaffListConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_Clt_StaffList"));
    PageControl1->setTabText(0, QStringLiteral("部门"));
    RadioButton2->setText(QStringLiteral("在职"));
    RadioButton3->setText(QStringLiteral("离职"));
    // 重置密码 between 刷新 and 导出数据, each in its own group.
    const QList<QAction *> items = AutoResfreshPop1->actions();
    const int exportAt = int(items.indexOf(N8));
    // With N8 at index 5 the new action goes ahead of item 4, the one just before N8. If N8 is
    // first or not in the menu, N8 itself is used, and Qt appends when that action isn't there.
    QAction *before = exportAt > 0 ? items.at(exportAt - 1) : N8;
    N3 = new QAction(QStringLiteral("重置密码"), AutoResfreshPop1);
    N3->setObjectName(QStringLiteral("N3"));
    AutoResfreshPop1->insertAction(before, N3);
    connect(N3, &QAction::triggered, this, [this] { ResetPassword(); });
}

QString TFrm_Clt_StaffList::BuildListCond() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    // No selection and the first top-level node both mean every department; any other node filters
    // by its text.
    const bool department = node && node != TreeView1->topLevelItem(0);
    return StaffListCondition(SearchCond, StateFilter(), department ? node->text(0) : QString());
}

QString TFrm_Clt_StaffList::ListFields(const QVector<GridColumnCfg> &cols) const { return StaffListFields(cols); }

void TFrm_Clt_StaffList::LoadCategoryTree()
{
    ShowActivityIndicator(AID_Tree, true);
    // Shared ownership keeps the rows alive from the worker thread until the UI step has built the
    // tree.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Department"));
    QPointer<TFrm_Clt_StaffList> self(this);
    runWorker([self, rows] {
        // Each row gets the same parentid, -1, so departments aren't nested under one another.
        // Departments with useflag set are left out and get no node.
        LoadDataSet(*rows, 0, QStringLiteral("aa_department"),
                    QStringLiteral("departmentid,name,-1 as parentid,'' as levelcode,'' as tablecode"),
                    QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
        runOnUi([self, rows] {
            if (!self)
                return;
            BuildCategoryTree(*rows, true, self->TreeView1, QStringLiteral("departmentid"));
            self->TreeView1->expandAll();
            ShowActivityIndicator(self->AID_Tree, false);
            emit self->treeLoaded();
        });
    });
}

void TFrm_Clt_StaffList::OpenEditor(int editMode)
{
    TFrm_AA_StaffEdit1 dlg(this);
    PrepareEditor(dlg, editMode); // a department node's name comes as the category preset
    // Must follow PrepareEditor, which fills PresetTypeName.
    dlg.PresetDepartment = dlg.PresetTypeName;
    if (editMode != 0)
        dlg.BitBtn1->setVisible(false);
    if (RunEditor)
        RunEditor(dlg);
    else
        dlg.exec();
}

void TFrm_Clt_StaffList::SpBtDeleteClick()
{
    // The right is tested before the list, so a user without it is stopped even when the list is
    // empty.
    if (!CheckRight(config().rightDelete, QStringLiteral("删除")) || ListEmpty())
        return;
    if (!AskYesNo(QStringLiteral("是否确定删除？"), this))
        return;
    QPointer<TFrm_Clt_StaffList> self(this);
    // Each row is checked just before it goes, so the last administrator is kept whatever
    // the ticks.
    RunTickedBatch(
        this, cxGrid1, config().keyColumn, WaitTextDeleting, BatchTexts{},
        [](qint64 key) {
            {
                // The inner block closes this connection before DeleteRecord starts. A refusal
                // text is returned as the row's result and its delete is skipped.
                db::Connection conn(DbConnDefName);
                const QString refusal = StaffDeleteRefusal(conn, key);
                if (!refusal.isEmpty())
                    return refusal;
            }
            return DeleteRecord(QStringLiteral("aa_staff"), "staffid=" + QString::number(key));
        },
        RemoveDoneRows(cxGrid1),
        [self] {
            if (self)
                emit self->batchFinished();
        });
}

void TFrm_Clt_StaffList::ResetPassword()
{
    if (!IsAdministrator()) {
        ShowInfo(QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
        return;
    }
    // Works on the current row, not on the ticked ones as deleting does.
    const int row = cxGrid1->currentTableRow();
    if (ListEmpty() || row < 0)
        return;
    if (!AskYesNo(QStringLiteral("是否确定重置登陆密码为空？"), this))
        return;
    // The id is read before the worker starts, so moving to another row or reloading the list
    // meanwhile can't change whose password is reset.
    const int id = FDM_Master1.value(row, QStringLiteral("staffid")).toInt();
    QPointer<TFrm_Clt_StaffList> self(this);
    auto scratch = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    RunWindowWorker(
        this, WaitTextSaving,
        [scratch, id] {
            QString r;
            try {
                r = ChangePassword(scratch.get(), 1, QString(), QString(), id);
            } catch (...) {
            }
            return r;
        },
        [self](const QString &r) {
            if (r.isEmpty())
                ShowInfo(QStringLiteral("重置密码成功！"));
            if (self)
                emit self->passwordReset(r);
        });
}
