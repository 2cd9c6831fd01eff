/*
 * Records a new print style, or changes the naming fields of an existing one, within the save flow
 * of RecordEditDialog. The caller's values are read on the first show; for a new style a worker
 * then looks up the type's highest number, so that a template file name can be proposed. On
 * saving, ValidateSave settles the source template before PrepareWrite copies the controls into a
 * job, which inserts a row under a freshly taken number or updates the old one.
 */
#include "PR_PrintCfgEdit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/wait_step.h"
#include "platform/ui/busy_indicator.h"
#include "platform/worker/worker.h"
#include "print_styles.h"

namespace {

// The highest curno of a type's styles, as a one-row table (no row for the first style).
void loadMaxNo(db::MemTable &target, int styleType)
{
    // The limit travels inside the order text; the flag condition gives each style type its own
    // number series.
    LoadDataSet(target, 0, QStringLiteral("pr_printcfg"), QStringLiteral("curno"),
                QStringLiteral("curno desc limit 1"), 0, "flag=" + QString::number(styleType));
}

} // namespace

TFrm_PR_PrintCfgEdit1::TFrm_PR_PrintCfgEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_PR_PrintCfgEdit1"));
    setWindowTitle(QStringLiteral("打印资料"));
    Setup({QStringLiteral("printcfgid"), QStringLiteral("pr_printcfg"), QStringLiteral("*"), QString(), QString(),
           QString()});
    ShowHeader(QStringLiteral(":/shell/printer.svg"), QStringLiteral("打印资料"),
               QStringLiteral("样式名称必填，且不能与同类型的其他样式重复"));
    BitBtn2->setText(QStringLiteral("保存(&S)"));
    BitBtn3->setText(QStringLiteral("取消(&C)"));
    BitBtn1->hide();

    QGridLayout *g = EditorGrid(Body, 18, 16, 18, 12, 8);
    ComboBox1 = new QComboBox(Body);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumHeight(26);
    for (const PrintStyleKind &k : PrintStyleKinds())
        ComboBox1->addItem(k.caption, k.flag);
    ComboBox1->setEnabled(false);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 50, Body);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 50, Body);
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 50, Body);
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 255, Body);
    Edit3->setReadOnly(true);
    Edit3->setStyleSheet(QStringLiteral("QLineEdit { background: #eef0f3; color: #555; }"));
    Edit3->setToolTip(QStringLiteral("模板文件保存在程序目录的Print文件夹中"));
    CheckBox1 = new QCheckBox(QStringLiteral("默认样式"), Body);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    QLabel *name = EditorLabel(QStringLiteral("样式名称："), Body);
    MarkRequired(name);
    AddFormRows(g,
                {
                    {EditorLabel(QStringLiteral("样式类型："), Body), ComboBox1},
                    {name, Edit1},
                    {EditorLabel(QStringLiteral("自定义抬头："), Body), Edit2},
                    {EditorLabel(QStringLiteral("说明："), Body), Edit4},
                    {EditorLabel(QStringLiteral("打印文件名称："), Body), Edit3},
                },
                CheckBox1);

    SetEnterOrder({ComboBox1, Edit1, Edit2, Edit4, Edit3});
    setFixedSize(520, 316);
}

QWidget *TFrm_PR_PrintCfgEdit1::NameEdit() const { return Edit1; }

QString TFrm_PR_PrintCfgEdit1::typeCaption() const { return ComboBox1->currentText(); }

// IsEditing and StyleType are assigned after construction, so they can be read no earlier than
// here. The mode and the type box are set ahead of the base's showEvent, and shownOnce_ keeps a
// second show from resetting them.
void TFrm_PR_PrintCfgEdit1::showEvent(QShowEvent *e)
{
    const bool first = !shownOnce_;
    if (first) {
        shownOnce_ = true;
        EditMode = IsEditing != 0 ? 1 : 0;
        ComboBox1->setCurrentIndex(ComboBox1->findData(StyleType));
        // A new style proposes its type's caption as the title. FillControls leaves Edit2 alone in
        // mode 0, so the proposal stays; otherwise the stored title replaces it.
        if (const PrintStyleKind *k = PrintStyleKindOf(StyleType))
            Edit2->setText(k->caption);
    }
    RecordEditDialog::showEvent(e);
    if (first) {
        PrintCfgId = RecordId;
        // The list checked the right of the command that opened the dialog.
        BitBtn1->setEnabled(false);
        BitBtn2->setEnabled(true);
    }
}

void TFrm_PR_PrintCfgEdit1::StartShowLoads()
{
    if (IsEditing != 0)
        return;
    ShowActivityIndicator(AID_Label, true);
    // The worker fills this shared table, not the dialog's FDM_MaxNo, which is written on the
    // user-interface thread. Sharing keeps the table alive if the dialog closes while the query
    // runs; self is then null and the result is dropped.
    auto maxNo = std::make_shared<db::MemTable>(QStringLiteral("FDM_MaxNo"));
    const int type = StyleType;
    QPointer<TFrm_PR_PrintCfgEdit1> self(this);
    runWorker([self, maxNo, type] {
        loadMaxNo(*maxNo, type);
        runOnUi([self, maxNo, type] {
            if (!self)
                return;
            self->NoteLoad(maxNo->isActive());
            self->FDM_MaxNo.copyFrom(*maxNo);
            self->NewCurNo = NextStyleCurNo(self->FDM_MaxNo);
            self->NewFileName = NewStyleFileName(type, self->NewCurNo);
            // The form may have been filled before the number arrived, so the name is put into the
            // box here too; when the number comes first, FillControls shows it from NewFileName.
            if (self->IsEditing == 0)
                self->Edit3->setText(self->NewFileName);
            ShowActivityIndicator(self->AID_Label, false);
            emit self->maxNoLoaded();
        });
    });
}

void TFrm_PR_PrintCfgEdit1::FillControls(int mode)
{
    if (mode == 0) {
        // The name proposed for an imported file serves one form; clearing it leaves the next
        // blank form without a name.
        Edit1->setText(PresetName);
        PresetName.clear();
        Edit4->clear();
        Edit3->setText(NewFileName);
        CheckBox1->setChecked(false);
        return;
    }
    const int i = ComboBox1->findText(Loaded("DefaultName").toString());
    if (i >= 0)
        ComboBox1->setCurrentIndex(i);
    Edit1->setText(Loaded("stylename").toString());
    Edit2->setText(Loaded("MydefineName").toString());
    Edit3->setText(Loaded("PrintFile").toString());
    Edit4->setText(Loaded("remark").toString());
    CheckBox1->setChecked(Loaded("defaultstyle").toInt() != 0);
}

bool TFrm_PR_PrintCfgEdit1::ValidateSave(int saveKind)
{
    // A change (saveKind 2) needs no source template. The other kinds take the imported file or
    // else the type's sample, and PrepareWrite copies the path from SourceTemplate, so this check
    // has to come first.
    if (saveKind != 2) {
        SourceTemplate = ImportFile.isEmpty() ? SampleTemplatePath(StyleType) : ImportFile;
        if (SourceTemplate.isEmpty() || !QFileInfo(SourceTemplate).isFile()) {
            ShowInfo(QStringLiteral("模板报表文件不存在或丢失！\r\n文件：") + SourceTemplate);
            return false;
        }
    }
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("样式名称不能为空，请重新输入！"));
        FocusNameEdit();
        return false;
    }
    return true;
}

RecordEditDialog::WriteJob TFrm_PR_PrintCfgEdit1::PrepareWrite(int saveKind)
{
    // The job gets a copy of these values and reads no widget later. It is mutable because the
    // number and the file name are filled in when it runs.
    const QString name = Edit1->text();
    if (saveKind != 2) {
        NewPrintStyle s;
        s.styleName = name;
        s.caption = typeCaption();
        s.title = Edit2->text();
        s.remark = Edit4->text();
        s.source = SourceTemplate;
        s.flag = StyleType;
        s.isDefault = CheckBox1->isChecked();
        // The number is taken again when saving, so a style added meanwhile never shares it.
        return [s](db::MemTable &saved) mutable {
            db::MemTable maxNo(QStringLiteral("FDM_MaxNo"));
            loadMaxNo(maxNo, s.flag);
            s.curNo = NextStyleCurNo(maxNo);
            s.fileName = NewStyleFileName(s.flag, s.curNo);
            return InsertPrintStyle(s, saved);
        };
    }
    // Collects the assignments for one update. The name's own result is kept because
    // UpdateChangedRow takes it together with a condition on name and type: for a name A under
    // type 2, a row named A with flag=2.
    QString set;
    const bool nameChanged = ChangedText(set, QStringLiteral("stylename"), name);
    ChangedText(set, QStringLiteral("MydefineName"), Edit2->text());
    ChangedText(set, QStringLiteral("remark"), Edit4->text());
    ChangedFlag(set, QStringLiteral("defaultstyle"), CheckBox1->isChecked());
    return UpdateChangedRow(set, nameChanged, "stylename=" + SqlText(name) + " and flag=" + QString::number(StyleType),
                            QStringLiteral("pr_printcfg"), PrintCfgId);
}
