/*
 * Dialog that adds a supplier to aa_provider or changes one. The constructor hands the base class
 * the key column, query and rights and lays out the controls, StartShowLoads asks for the category
 * tree, and FillControls shows a blank record or the loaded row. ValidateSave checks the required
 * texts; PrepareWrite turns the controls into a job that inserts or updates, holding copies, so
 * later typing does not reach it. Both read saveKind 2 as an update and other values as an insert.
 * A further column needs its place in FillControls and in both halves of PrepareWrite.
 */
#include "AA_ProviderEdit1.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/families/CategoryBox.h"
#include "platform/ui/popup_host.h"
#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/record_writers.h"
#include "core/text_routines.h"

// A const at namespace scope is local to its file in C++; the extern declaration in the header is
// what lets the supplier list read this one. Static initialisers in other files must not use it,
// as the order between files is not fixed.
const QString ProviderGridName = QStringLiteral("厂商目录主项");

namespace {
constexpr int kRemarkLimit = 255;
}

TFrm_AA_ProviderEdit1::TFrm_AA_ProviderEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_ProviderEdit1"));
    setWindowTitle(QStringLiteral("厂商资料"));
    // The two codes are the ones ProviderListConfig sets as rightAdd and rightEdit, and the key
    // column, query and grid name are the list's too, so a change here belongs there as well.
    Setup({QStringLiteral("providerid"), ProviderListFrom, ProviderListFields, QStringLiteral("0102303"),
           QStringLiteral("0102304"), ProviderGridName});
    ShowHeader(QStringLiteral(":/shell/provider.svg"), QStringLiteral("厂商资料"),
               QStringLiteral("厂商名称必填；厂商编号为空时，保存新增由系统自动编号"));
    buildUi();
    setFixedSize(844, 516);
}

void TFrm_AA_ProviderEdit1::buildUi()
{
    QVBoxLayout *lay = BodyLayout();

    Panel_Top = new QWidget(Body);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    QGridLayout *top = EditorGrid(Panel_Top, 18, 14, 18, 6, 8);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 200, Panel_Top);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 200, Panel_Top);
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 50, Panel_Top);
    Edit3->setPlaceholderText(QStringLiteral("厂商编号为空，保存新增时系统自动编号"));
    Edit3->setToolTip(Edit3->placeholderText());
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 100, Panel_Top);
    LabelName = EditorLabel(QStringLiteral("厂商名称："), QStringLiteral("Label_Name"), Panel_Top);
    MarkRequired(LabelName);
    LabelCode = EditorLabel(QStringLiteral("厂商编号："), QStringLiteral("Label_Code"), Panel_Top);
    top->addWidget(LabelName, 0, 0);
    top->addWidget(Edit1, 0, 1, 1, 3);
    top->addWidget(EditorLabel(QStringLiteral("助记码："), Panel_Top), 1, 0);
    top->addWidget(Edit2, 1, 1);
    top->addWidget(LabelCode, 1, 2);
    top->addWidget(Edit3, 1, 3);
    top->addWidget(EditorLabel(QStringLiteral("联系电话："), Panel_Top), 2, 0);
    top->addWidget(Edit4, 2, 1);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    lay->addWidget(Panel_Top);

    PageControl1 = EditorPages(Body);
    // Made without a parent: addTab below gives it to PageControl1, which then owns it together
    // with the editors created on it.
    Panel_Page = new QWidget;
    Panel_Page->setObjectName(QStringLiteral("Panel_Page"));
    QGridLayout *g = EditorGrid(Panel_Page, 12, 10, 12, 8, 6);
    Box_Goodstype = new CategoryBox(Panel_Page);
    Box_Goodstype->setObjectName(QStringLiteral("Box_Goodstype"));
    Box_Goodstype->setMinimumHeight(26);
    Edit5 = EditorLineEdit(QStringLiteral("Edit5"), 50, Panel_Page);
    Edit6 = EditorLineEdit(QStringLiteral("Edit6"), 50, Panel_Page);
    Edit7 = EditorLineEdit(QStringLiteral("Edit7"), 10, Panel_Page);
    Edit8 = EditorLineEdit(QStringLiteral("Edit8"), 100, Panel_Page);
    Edit12 = EditorLineEdit(QStringLiteral("Edit12"), 50, Panel_Page);
    Edit13 = EditorLineEdit(QStringLiteral("Edit13"), 50, Panel_Page);
    Edit14 = EditorLineEdit(QStringLiteral("Edit14"), 50, Panel_Page);
    Edit9 = EditorLineEdit(QStringLiteral("Edit9"), 50, Panel_Page);
    Edit10 = EditorLineEdit(QStringLiteral("Edit10"), 50, Panel_Page);
    Edit11 = EditorLineEdit(QStringLiteral("Edit11"), 50, Panel_Page);
    Memo1 = EditorMemo(60, kRemarkLimit, Panel_Page); // the column holds 255 characters
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), Panel_Page);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    LB_UpdateLog = EditorUpdateLog(Panel_Page);

    // The returned row is where the memo goes, so a line of cells added to this list moves the
    // memo, the check box and the stretch below without further changes.
    int row = AddEditorCells(g, Panel_Page,
                             {
                                 {{"类别：", Box_Goodstype}, {"联系人：", Edit5}},
                                 {{"微信：", Edit6}, {"邮编：", Edit7}},
                                 {{"地址：", Edit8}, {"开户银行：", Edit12}},
                                 {{"开户账号：", Edit13}, {"税号：", Edit14}},
                                 {{"网址：", Edit9}, {"邮箱：", Edit10}},
                                 {{"QQ：", Edit11}},
                             });
    AddEditorMemoRow(g, row, Memo1, 3);
    ++row;
    g->addWidget(CheckBox1, row, 1);
    g->addWidget(LB_UpdateLog, row, 2, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row + 1, 1);
    PageControl1->addTab(Panel_Page, QStringLiteral("基本信息"));
    AddEditorPages(lay, PageControl1);

    // Follows the places on screen, not the numbers in the names: the bank and tax fields Edit12
    // to Edit14 stand before Edit9. A moved field has to be moved here too.
    SetEnterOrder({Edit1, Edit2, Edit3, Edit4, Box_Goodstype, Edit5, Edit6, Edit7, Edit8, Edit12, Edit13, Edit14,
                   Edit9, Edit10, Edit11});
    BindNameAndMnemonic(Edit1, Edit2, true);
    // Choosing a category moves on to Edit5, the field after the box in the enter order above.
    connect(Box_Goodstype, &CategoryBox::chosen, this, [this] { Edit5->setFocus(); });
}

QWidget *TFrm_AA_ProviderEdit1::NameEdit() const { return Edit1; }

QList<QWidget *> TFrm_AA_ProviderEdit1::LabelContainers() const { return {Panel_Top, Panel_Page}; }

void TFrm_AA_ProviderEdit1::StartShowLoads()
{
    // Connected before LoadTree is called, so that a result reported during the call itself is not
    // missed.
    connect(Box_Goodstype, &CategoryBox::treeLoaded, this, [this](bool ok) { NoteLoad(ok); });
    Box_Goodstype->LoadTree(QStringLiteral("aa_providertype"), QStringLiteral("providertypeid"));
}

void TFrm_AA_ProviderEdit1::FillControls(int mode)
{
    // Mode 0 is a blank record. The preset name is used once and cleared, so a second blank fill
    // starts without it, while the preset category is left as it is and serves again.
    if (mode == 0) {
        Edit1->setText(PresetName);
        PresetName.clear();
        for (QLineEdit *e : {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit12, Edit13, Edit14, Edit9, Edit10,
                             Edit11})
            e->clear();
        Memo1->clear();
        CheckBox1->setChecked(false);
        Box_Goodstype->SetCategory(PresetTypeId, PresetTypeName);
        LB_UpdateLog->hide();
        return;
    }
    auto text = [this](const char *f) { return Loaded(QString::fromLatin1(f)).toString(); };
    Edit1->setText(text("name"));
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    Edit4->setText(text("phone"));
    // A missing category reads as 0, the same value PrepareWrite takes for no category when it
    // inserts.
    Box_Goodstype->SetCategory(Loaded("providertypeid").toInt(), text("by_providertype"));
    Edit5->setText(text("linkman"));
    Edit6->setText(text("wxcode"));
    Edit7->setText(text("zip"));
    Edit8->setText(text("adr"));
    Edit12->setText(text("bank_name"));
    Edit13->setText(text("bank_no"));
    Edit14->setText(text("tax_no"));
    Edit9->setText(text("url"));
    Edit10->setText(text("e_mail"));
    Edit11->setText(text("qq"));
    Memo1->setPlainText(text("remark"));
    // A null flag converts to 0 and leaves the box unchecked; any other number than 0 checks it.
    CheckBox1->setChecked(Loaded("useflag").toInt() != 0);
    LB_UpdateLog->setText(text("updateop") + "最后更新于" + text("updatetime"));
    // A blank fill hides this label, so it has to be shown again when the same dialog goes on to a
    // loaded row.
    LB_UpdateLog->show();
}

// The name is required in both cases, the code in an update alone, since an insert may leave it to
// the numbering. The name is tested first, and if it fails the code is not looked at.
bool TFrm_AA_ProviderEdit1::ValidateSave(int saveKind)
{
    return RequireText(Edit1, LabelName) && (saveKind != 2 || RequireText(Edit3, LabelCode));
}

RecordEditDialog::WriteJob TFrm_AA_ProviderEdit1::PrepareWrite(int saveKind)
{
    const QString op = SqlText(CurUserName);
    if (saveKind != 2) {
        InsertLists l;
        l.text("name", Edit1->text());
        l.text("namecode", Edit2->text());
        l.text("phone", Edit4->text());
        l.text("linkman", Edit5->text());
        // Without a category the column is left out of the insert, so the database gives it its
        // default instead of 0.
        if (Box_Goodstype->categoryId() != 0)
            l.sql("providertypeid", QString::number(Box_Goodstype->categoryId()));
        l.text("wxcode", Edit6->text());
        l.text("zip", Edit7->text());
        l.text("adr", Edit8->text());
        l.text("bank_name", Edit12->text());
        l.text("bank_no", Edit13->text());
        l.text("tax_no", Edit14->text());
        l.text("url", Edit9->text());
        l.text("e_mail", Edit10->text());
        l.text("qq", Edit11->text());
        l.text("remark", Memo1->toPlainText());
        l.sql("useflag", CheckBox1->isChecked() ? "1" : "0");
        l.sql("startdate", SqlText(TodayStamp()));
        l.sql("updatetime", SqlText(NowStamp()));
        l.sql("updateop", op);
        // The code goes last: typed, or appended by the insert from numbering rule 5.
        const QString code = Edit3->text();
        l.codeOrNumbered(QStringLiteral("tablecode"), code);
        return [l, code](db::MemTable &saved) {
            // The flag after the key column tells whether the code is to be numbered: an empty
            // code passes 1, a typed one such as A12 passes 0. The same code goes into the
            // duplicate condition, so both must come from the one copy taken above.
            return InsertRecord(1, &saved, QStringLiteral("aa_provider"), l.fields, l.values,
                                InsertCodeDuplicateCondition(QStringLiteral("tablecode"), code, 5),
                                QStringLiteral("厂商编号"), QStringLiteral("providerid"), code.isEmpty() ? 1 : 0, 5,
                                ProviderListFrom, ProviderListFields);
        };
    }

    // Update: only what differs from the loaded row, then who and when.
    QString set;
    ChangedText(set, "name", Edit1->text());
    ChangedText(set, "namecode", Edit2->text());
    // The result is kept because the duplicate condition below depends on whether the code was
    // altered.
    const bool codeChanged = ChangedText(set, "tablecode", Edit3->text());
    ChangedText(set, "phone", Edit4->text());
    ChangedText(set, "linkman", Edit5->text());
    ChangedCategory(set, QStringLiteral("providertypeid"), Box_Goodstype->categoryId());
    ChangedText(set, "wxcode", Edit6->text());
    ChangedText(set, "zip", Edit7->text());
    ChangedText(set, "adr", Edit8->text());
    ChangedText(set, "bank_name", Edit12->text());
    ChangedText(set, "bank_no", Edit13->text());
    ChangedText(set, "tax_no", Edit14->text());
    ChangedText(set, "url", Edit9->text());
    ChangedText(set, "e_mail", Edit10->text());
    ChangedText(set, "qq", Edit11->text());
    ChangedText(set, "remark", Memo1->toPlainText());
    ChangedFlag(set, "useflag", CheckBox1->isChecked());
    // Starts without a comma, so each piece added above has to end in one. These two columns are
    // always written, so the set list is valid even when no field was changed.
    set += "updatetime=" + SqlText(NowStamp()) + ",updateop=" + op;
    // With an unchanged code the condition asks for a negative id, which no row meets as long as
    // ids are not negative; otherwise the row's own code would be looked for and found. A changed
    // code is looked for by its new text.
    const QString duplicate = codeChanged ? "tablecode=" + SqlText(Edit3->text()) : QStringLiteral("providerid<0");
    const QString cond = "providerid=" + QString::number(RecordId);
    return [set, duplicate, cond](db::MemTable &saved) {
        // The condition is passed twice and finds the same row before and after the write, because
        // providerid is never among the columns set.
        return UpdateRecord(1, &saved, QStringLiteral("aa_provider"), set, cond, duplicate, cond, ProviderListFrom,
                            QStringLiteral("providerid"), ProviderListFields);
    };
}
