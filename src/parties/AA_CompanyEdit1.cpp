/*
 * Builds the project form, fills it from defaults or from the loaded row, and turns its controls
 * into an insert or update job. The constructor calls Setup and then buildUi; FillControls,
 * ValidateSave and PrepareWrite are overrides that rely on the controls made there. saveKind 2
 * means update, and other values insert. PrepareWrite reads the controls at once and returns a job
 * that holds only copied strings, so later changes in the form do not reach the write. The
 * position of a price policy in CompanyPricePolicies is the number kept in useprice, which ties
 * the combo box, the loaded row and both write paths together.
 */
#include "AA_CompanyEdit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/families/CategoryBox.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "platform/ui/number_box.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"

// The extern declaration in the header gives this const external linkage; without it the name
// would be private to this unit and the list's use of it would not link.
const QString CompanyGridName = QStringLiteral("工程目录主项");

// The position in this list is the stored useprice value: 0 is 单价1 and 6 is 最新历史价. Append new
// policies at the end, because inserting or reordering would change the meaning of rows already
// saved. The upper bound 8 in FillControls must follow the length.
QStringList CompanyPricePolicies()
{
    return {QStringLiteral("单价1"), QStringLiteral("单价2"),      QStringLiteral("单价3"),
            QStringLiteral("单价4"), QStringLiteral("单价5"),      QStringLiteral("单价6"),
            QStringLiteral("最新历史价"), QStringLiteral("工程产品价格"), QStringLiteral("工程最新历史价")};
}

TFrm_AA_CompanyEdit1::TFrm_AA_CompanyEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_CompanyEdit1"));
    setWindowTitle(QStringLiteral("工程资料"));
    // The two right codes are the same as rightAdd and rightEdit in CompanyListConfig, so a change
    // to one place needs the other.
    Setup({QStringLiteral("companyid"), CompanyListFrom, CompanyListFields, QStringLiteral("0100603"),
           QStringLiteral("0100604"), CompanyGridName});
    ShowHeader(QStringLiteral(":/shell/customer.svg"), QStringLiteral("工程资料"),
               QStringLiteral("工程名称必填；工程编号为空时，保存新增由系统自动编号"));
    buildUi();
    setFixedSize(844, 572);
}

// Creates the controls in two panels, the always visible top one and the tab page, and only then
// sets up the Enter order, the mnemonic binding and the signal handlers, since these take the
// finished control pointers. No record data is filled in here; that is left to FillControls.
void TFrm_AA_CompanyEdit1::buildUi()
{
    QVBoxLayout *lay = BodyLayout();

    Panel_Top = new QWidget(Body);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    QGridLayout *top = EditorGrid(Panel_Top, 18, 14, 18, 6, 8);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 200, Panel_Top);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 200, Panel_Top);
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 50, Panel_Top);
    Edit3->setPlaceholderText(QStringLiteral("工程编号为空，保存新增时系统自动编号"));
    Edit3->setToolTip(Edit3->placeholderText());
    Edit_Frate = new ui::NumberBox(Panel_Top);
    Edit_Frate->setObjectName(QStringLiteral("Edit_Frate"));
    Edit_Frate->setRange(0, 1e6); // a negative ratio is never kept
    Edit_Frate->setShownDecimals(NumberDecimalPlaces(9));
    Edit_Frate->setSuffix(QStringLiteral("%"));
    Edit_Frate->setToolTip(QStringLiteral("本车方量与实际方量转换的比例"));
    Edit12 = EditorLineEdit(QStringLiteral("Edit12"), 100, Panel_Top);
    // The top rows keep the line edits' natural height beside the ratio box.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit12})
        e->setMinimumHeight(0);
    // The name and code labels are kept as members because ValidateSave passes them to RequireText
    // together with their boxes.
    LabelName = EditorLabel(QStringLiteral("工程名称："), QStringLiteral("Label_Name"), Panel_Top);
    MarkRequired(LabelName);
    LabelCode = EditorLabel(QStringLiteral("工程编号："), QStringLiteral("Label_Code"), Panel_Top);
    QLabel *rateLabel = EditorLabel(QStringLiteral("转换比例："), Panel_Top);
    rateLabel->setToolTip(Edit_Frate->toolTip());
    top->addWidget(LabelName, 0, 0);
    top->addWidget(Edit1, 0, 1, 1, 3);
    top->addWidget(EditorLabel(QStringLiteral("助记码："), Panel_Top), 1, 0);
    top->addWidget(Edit2, 1, 1);
    top->addWidget(LabelCode, 1, 2);
    top->addWidget(Edit3, 1, 3);
    top->addWidget(rateLabel, 2, 0);
    top->addWidget(Edit_Frate, 2, 1);
    top->addWidget(EditorLabel(QStringLiteral("施工单位："), Panel_Top), 2, 2);
    top->addWidget(Edit12, 2, 3);
    top->setColumnStretch(1, 4);
    top->setColumnStretch(3, 5); // room for the code box's hint
    lay->addWidget(Panel_Top);

    PageControl1 = EditorPages(Body);
    // Made without a parent; addTab below reparents the page into the tab control, which then owns
    // it.
    Panel_Page = new QWidget;
    Panel_Page->setObjectName(QStringLiteral("Panel_Page"));
    QGridLayout *g = EditorGrid(Panel_Page, 12, 10, 12, 8, 6);
    Edit_P = new ui::NumberBox(Panel_Page);
    Edit_P->setObjectName(QStringLiteral("Edit_P"));
    Edit_P->setMinimum(0); // a negative planned volume is never kept; the top is the number rule's
    Edit_P->setShownDecimals(NumberDecimalPlaces(0));
    Edit13 = EditorLineEdit(QStringLiteral("Edit13"), 100, Panel_Page);
    Edit14 = EditorLineEdit(QStringLiteral("Edit14"), 100, Panel_Page);
    Box_Goodstype = new CategoryBox(Panel_Page);
    Box_Goodstype->setObjectName(QStringLiteral("Box_Goodstype"));
    Edit5 = EditorLineEdit(QStringLiteral("Edit5"), 50, Panel_Page);
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 100, Panel_Page);
    Edit7 = EditorLineEdit(QStringLiteral("Edit7"), 10, Panel_Page);
    Edit8 = EditorLineEdit(QStringLiteral("Edit8"), 100, Panel_Page);
    Edit6 = EditorLineEdit(QStringLiteral("Edit6"), 50, Panel_Page);
    Edit11 = EditorLineEdit(QStringLiteral("Edit11"), 50, Panel_Page);
    Edit9 = EditorLineEdit(QStringLiteral("Edit9"), 50, Panel_Page);
    Edit10 = EditorLineEdit(QStringLiteral("Edit10"), 50, Panel_Page);
    Box_Carea = new ui::PopupEdit(Panel_Page);
    Box_Carea->setObjectName(QStringLiteral("Box_Carea"));
    // Read-only stops typing, so the area name comes from the pick list or from FillControls.
    // PrepareWrite saves this text as carea_name.
    Box_Carea->setReadOnly(true);
    Box_Carea->setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
    PL_OneQuery = new ui::PopupHost(this);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery;
    Frm_AA_OneQuery1->setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    PL_OneQuery->setContent(Frm_AA_OneQuery1);
    Box_Carea->setPopupHost(PL_OneQuery);
    MakeDropDownBox(Box_Carea);
    // Left empty here; FillControls adds the policies before it selects one.
    Box_Useprice = new QComboBox(Panel_Page);
    Box_Useprice->setObjectName(QStringLiteral("Box_Useprice"));
    Memo1 = EditorMemo(60, 0, Panel_Page);
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), Panel_Page);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    LB_UpdateLog = EditorUpdateLog(Panel_Page);

    // The returned row takes the memo. The stop flag and the update log share the row below it,
    // and the stretch row after that takes the spare height so the cells stay together at the top.
    int row = AddEditorCells(g, Panel_Page,
                             {
                                 {{"计划方量：", Edit_P}, {"合同编号：", Edit13}},
                                 {{"运距：", Edit14}, {"类别：", Box_Goodstype}},
                                 {{"联系人：", Edit5}, {"联系电话：", Edit4}},
                                 {{"邮编：", Edit7}, {"地址：", Edit8}},
                                 {{"微信：", Edit6}, {"QQ：", Edit11}},
                                 {{"网址：", Edit9}, {"邮箱：", Edit10}},
                                 {{"工程区域：", Box_Carea}, {"使用价格：", Box_Useprice}},
                             },
                             0, 26);
    AddEditorMemoRow(g, row, Memo1, 3);
    ++row;
    g->addWidget(CheckBox1, row, 1);
    g->addWidget(LB_UpdateLog, row, 2, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row + 1, 1);
    PageControl1->addTab(Panel_Page, QStringLiteral("基本信息"));
    AddEditorPages(lay, PageControl1);

    // Follows the screen order and not the numbers in the control names, for example Edit5 before
    // Edit4. A control added to the form has to be placed here too if Enter should reach it.
    SetEnterOrder({Edit1, Edit2, Edit3, Edit_Frate, Edit12, Edit_P, Edit13, Edit14, Box_Goodstype, Edit5, Edit4, Edit7,
                   Edit8, Edit6, Edit11, Edit9, Edit10, Box_Carea, Box_Useprice});
    BindNameAndMnemonic(Edit1, Edit2, true);
    // Choosing a category moves on to Edit5, the same control that follows the category box in the
    // Enter order.
    connect(Box_Goodstype, &CategoryBox::chosen, this, [this] { Edit5->setFocus(); });
    // The pick list is requested when the box signals its popup, so building the dialog does not
    // query aa_carea.
    connect(Box_Carea, &ui::PopupEdit::initPopup, this, [this] {
        ShowOneQuery(Frm_AA_OneQuery1, 0, nullptr, nullptr, QString(), PL_OneQuery, Box_Carea,
                     QStringLiteral("aa_carea"), QStringLiteral("careaid"), QStringLiteral("*"), QStringLiteral("careaid"),
                     QString());
    });
}

QWidget *TFrm_AA_CompanyEdit1::NameEdit() const { return Edit1; }

QList<QWidget *> TFrm_AA_CompanyEdit1::LabelContainers() const { return {Panel_Top, Panel_Page}; }

// The signal is connected before LoadTree starts, so NoteLoad gets the result even if the load
// were to finish at once. Each call adds another connection, so this should run once per dialog.
void TFrm_AA_CompanyEdit1::StartShowLoads()
{
    connect(Box_Goodstype, &CategoryBox::treeLoaded, this, [this](bool ok) { NoteLoad(ok); });
    Box_Goodstype->LoadTree(QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"));
}

// Mode 0 prepares a blank record with defaults and returns early; other modes copy the loaded row
// into the controls. Both branches set the same fields, so a new control needs a line in each, or
// it would keep the previous record's value when the form is filled again.
void TFrm_AA_CompanyEdit1::FillControls(int mode)
{
    // Clearing first keeps a second fill from listing the policies twice.
    Box_Useprice->clear();
    const QStringList policies = CompanyPricePolicies();
    for (int i = 0; i < policies.size(); ++i)
        Box_Useprice->addItem(policies[i], i);
    if (mode == 0) {
        Edit1->setText(PresetName);
        // The preset name serves one fill only, so the next blank record starts without it. The
        // preset category is not cleared and is applied again.
        PresetName.clear();
        for (QLineEdit *e : {Edit2, Edit3, Edit12, Edit13, Edit14, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10,
                             Edit11, static_cast<QLineEdit *>(Box_Carea)})
            e->clear();
        // The tag is reset along with the text; the save itself reads only the text.
        Box_Carea->setTag(0);
        Memo1->clear();
        // With the box's % suffix, 100 means a one-to-one ratio.
        Edit_Frate->setValue(100);
        Edit_P->setValue(0);
        Box_Useprice->setCurrentIndex(0);
        CheckBox1->setChecked(false);
        Box_Goodstype->SetCategory(PresetTypeId, PresetTypeName);
        LB_UpdateLog->hide();
        return;
    }
    auto text = [this](const char *f) { return Loaded(QString::fromLatin1(f)).toString(); };
    Edit1->setText(text("name"));
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    Edit_Frate->setValue(Loaded("changerate").toDouble());
    Edit12->setText(text("sgdw_name"));
    Edit_P->setValue(Loaded("p_g_qty").toDouble());
    Edit13->setText(text("pactno"));
    Edit14->setText(text("carno_range"));
    Edit4->setText(text("phone"));
    Box_Goodstype->SetCategory(Loaded("companytypeid").toInt(), text("by_companytype"));
    Edit5->setText(text("linkman"));
    Edit6->setText(text("wxcode"));
    Edit7->setText(text("zip"));
    Edit8->setText(text("adr"));
    Edit9->setText(text("url"));
    Edit10->setText(text("e_mail"));
    Edit11->setText(text("qq"));
    Box_Carea->setText(text("carea_name"));
    // Keeps the index inside the nine entries: a stored -1 selects 0, and a stored 12 selects 8.
    Box_Useprice->setCurrentIndex(qBound(0, Loaded("useprice").toInt(), 8));
    Memo1->setPlainText(text("remark"));
    CheckBox1->setChecked(Loaded("useflag").toInt() != 0);
    LB_UpdateLog->setText(text("updateop") + "最后更新于" + text("updatetime"));
    // Needed because a blank fill hides the label, and the same dialog may later show a loaded
    // record.
    LB_UpdateLog->show();
}

// The name is required for each save. The code is required only for an update, since an insert
// without a code is numbered automatically. The && stops at the first empty box, so a missing name
// is dealt with before the code.
bool TFrm_AA_CompanyEdit1::ValidateSave(int saveKind)
{
    return RequireText(Edit1, LabelName) && (saveKind != 2 || RequireText(Edit3, LabelCode));
}

// Builds the SQL pieces from the controls now and returns the database call as a job. The jobs
// capture strings by value and not the dialog, so they must not be changed to read a control or a
// member when they run.
RecordEditDialog::WriteJob TFrm_AA_CompanyEdit1::PrepareWrite(int saveKind)
{
    const QString op = SqlText(CurUserName);
    if (saveKind != 2) {
        InsertLists l;
        l.text("name", Edit1->text());
        l.text("namecode", Edit2->text());
        l.sql("changerate", SqlNumber(Edit_Frate->value()));
        l.text("sgdw_name", Edit12->text());
        l.sql("p_g_qty", SqlNumber(Edit_P->value()));
        l.text("pactno", Edit13->text());
        l.text("carno_range", Edit14->text());
        // Category 0 stands for none chosen. The column is then left out of the insert, so the
        // table's default applies instead of a stored 0.
        if (Box_Goodstype->categoryId() != 0)
            l.sql("companytypeid", QString::number(Box_Goodstype->categoryId()));
        l.text("linkman", Edit5->text());
        l.text("phone", Edit4->text());
        l.text("wxcode", Edit6->text());
        l.text("zip", Edit7->text());
        l.text("adr", Edit8->text());
        l.text("url", Edit9->text());
        l.text("e_mail", Edit10->text());
        l.text("qq", Edit11->text());
        l.text("carea_name", Box_Carea->text());
        // Stores the list position, not the policy text.
        l.sql("useprice", QString::number(Box_Useprice->currentIndex()));
        l.text("remark", Memo1->toPlainText());
        l.sql("useflag", CheckBox1->isChecked() ? "1" : "0");
        l.sql("startdate", SqlText(TodayStamp()));
        l.sql("updatetime", SqlText(NowStamp()));
        l.sql("updateop", op);
        // The code goes last: typed, or appended by the insert from numbering rule 2.
        const QString code = Edit3->text();
        l.codeOrNumbered(QStringLiteral("tablecode"), code);
        // The job keeps its own copy of the lists and the code. An empty code passes 1 ahead of
        // numbering rule 2 to ask for a generated code, while a typed one passes 0.
        return [l, code](db::MemTable &saved) {
            return InsertRecord(1, &saved, QStringLiteral("aa_company"), l.fields, l.values,
                                InsertCodeDuplicateCondition(QStringLiteral("tablecode"), code, 2),
                                QStringLiteral("工程编号"), QStringLiteral("companyid"), code.isEmpty() ? 1 : 0, 2,
                                CompanyListFrom, CompanyListFields);
        };
    }

    // Update: only what differs from the loaded row, then who and when.
    QString set;
    ChangedText(set, "name", Edit1->text());
    ChangedText(set, "namecode", Edit2->text());
    // The result is kept for this column alone, because only a changed code calls for a new
    // duplicate check.
    const bool codeChanged = ChangedText(set, "tablecode", Edit3->text());
    ChangedNumber(set, "changerate", Edit_Frate->value());
    ChangedText(set, "sgdw_name", Edit12->text());
    ChangedNumber(set, "p_g_qty", Edit_P->value());
    ChangedText(set, "pactno", Edit13->text());
    ChangedText(set, "carno_range", Edit14->text());
    ChangedText(set, "phone", Edit4->text());
    ChangedText(set, "linkman", Edit5->text());
    ChangedCategory(set, QStringLiteral("companytypeid"), Box_Goodstype->categoryId());
    ChangedText(set, "wxcode", Edit6->text());
    ChangedText(set, "zip", Edit7->text());
    ChangedText(set, "adr", Edit8->text());
    ChangedText(set, "url", Edit9->text());
    ChangedText(set, "e_mail", Edit10->text());
    ChangedText(set, "qq", Edit11->text());
    ChangedText(set, "carea_name", Box_Carea->text());
    // Compared by hand as a whole number. The piece ends with a comma because more assignments
    // always follow it.
    if (Box_Useprice->currentIndex() != Loaded("useprice").toInt())
        set += "useprice=" + QString::number(Box_Useprice->currentIndex()) + ",";
    ChangedText(set, "remark", Memo1->toPlainText());
    ChangedFlag(set, "useflag", CheckBox1->isChecked());
    // Comes last and without a trailing comma, which closes the list. If only the policy changed
    // to 3, the text is useprice=3, then updatetime and updateop. These two are written each time,
    // so the list is never empty.
    set += "updatetime=" + SqlText(NowStamp()) + ",updateop=" + op;
    // With an unchanged code, a search for it would find this very record and report a duplicate.
    // The condition companyid<0 is used instead, which matches no row as long as the ids are not
    // negative.
    const QString duplicate = codeChanged ? "tablecode=" + SqlText(Edit3->text()) : QStringLiteral("companyid<0");
    // Passed twice to UpdateRecord, the second time next to the list source and fields, so the row
    // written and the row read back into saved are the same one.
    const QString cond = "companyid=" + QString::number(RecordId);
    return [set, duplicate, cond](db::MemTable &saved) {
        return UpdateRecord(1, &saved, QStringLiteral("aa_company"), set, cond, duplicate, cond, CompanyListFrom,
                            QStringLiteral("companyid"), CompanyListFields);
    };
}
