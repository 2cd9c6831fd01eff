/*
 * Serves several dictionary tables with one form by building its SQL from names that the opener
 * stores in public members. showEvent turns those names into the dialog's setup, FillControls
 * moves a row into the boxes, ValidateSave checks the name, and PrepareWrite returns the insert or
 * update as a job. The names must be in place before the show, since the setup, the length limits,
 * the captions and the kind of remark all come from them.
 */
#include "AA_BaseEdit1.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/info_box.h"
#include "core/record_writers.h"

TFrm_AA_BaseEdit1::TFrm_AA_BaseEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_BaseEdit1"));
    auto *g = new QGridLayout(Body);
    g->setContentsMargins(18, 18, 18, 12);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(10);
    Label4 = EditorLabel(QString(), Body);
    Label4->setObjectName(QStringLiteral("Label4"));
    MarkRequired(Label4);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 50, Body);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 50, Body);
    QLabel *code = EditorLabel(QStringLiteral("助记码："), Body);
    code->setObjectName(QStringLiteral("Label1"));
    CheckBox2 = new QCheckBox(QStringLiteral("默认标志"), Body);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), Body);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g->addWidget(Label4, 0, 0);
    g->addWidget(Edit1, 0, 1);
    g->addWidget(code, 1, 0);
    g->addWidget(Edit2, 1, 1);
    auto *flags = new QHBoxLayout;
    flags->setSpacing(24);
    flags->addWidget(CheckBox2);
    flags->addWidget(CheckBox1);
    flags->addStretch(1);
    g->addLayout(flags, 2, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(3, 1);
    SetEnterOrder({Edit1, Edit2});
    BindNameAndMnemonic(Edit1, Edit2, false);
    setFixedSize(470, 200);
}

// The result doubles as the typeflag value that PrepareWrite stores and searches by, so it must
// agree with the typeflag conditions in DictionaryLists.
int TFrm_AA_BaseEdit1::RemarkKind() const
{
    if (CategoryCaption == QStringLiteral("送货备注"))
        return 0;
    return CategoryCaption == QStringLiteral("送货说明") ? 1 : -1;
}

void TFrm_AA_BaseEdit1::showEvent(QShowEvent *e)
{
    // The list is known only now: the opener names it after construction.
    Setup({KeyColumn, TableName, QStringLiteral("*"), QStringLiteral("0100103"), QStringLiteral("0100104"), QString()});
    // QLineEdit cuts text to its maximum length, so the limit is set before the base class handles
    // the show: a remark of 120 characters put into a box limited to 50 would lose 70.
    const int limit = RemarkKind() >= 0 ? 255 : 50;
    Edit1->setMaxLength(limit);
    Edit2->setMaxLength(limit);
    Label4->setText(ItemCaption + "：");
    setWindowTitle(ItemCaption);
    RecordEditDialog::showEvent(e);
}

QWidget *TFrm_AA_BaseEdit1::NameEdit() const { return Edit1; }

void TFrm_AA_BaseEdit1::FillControls(int mode)
{
    if (mode == 0) {
        // The preset name is used up by the first blank form; a further new entry in the same
        // dialog starts empty.
        Edit1->setText(PresetName);
        PresetName.clear();
        Edit2->clear();
        CheckBox2->setChecked(false);
        CheckBox1->setChecked(false);
        return;
    }
    Edit1->setText(Loaded(NameColumn).toString());
    Edit2->setText(Loaded("namecode").toString());
    CheckBox2->setChecked(Loaded("defaultflag").toInt() != 0);
    CheckBox1->setChecked(Loaded("useflag").toInt() != 0);
}

bool TFrm_AA_BaseEdit1::ValidateSave(int)
{
    if (Edit1->text().isEmpty()) {
        ShowInfo(ItemCaption + "不能为空，请重新输入！");
        Edit1->setFocus();
        return false;
    }
    return true;
}

RecordEditDialog::WriteJob TFrm_AA_BaseEdit1::PrepareWrite(int saveKind)
{
    const int kind = RemarkKind();
    const QString kindCond = kind >= 0 ? " and typeflag=" + QString::number(kind) : QString();
    const QString duplicateName = NameColumn + "=" + SqlText(Edit1->text()) + kindCond;
    // The jobs capture these copies instead of the dialog, so they read no member or widget when
    // they run.
    const QString table = TableName, key = KeyColumn, item = ItemCaption;
    if (saveKind != 2) {
        InsertLists l;
        l.text(NameColumn, Edit1->text(), true);
        l.text("namecode", Edit2->text(), true);
        if (kind >= 0)
            l.sql("typeflag", QString::number(kind));
        l.sql("defaultflag", CheckBox2->isChecked() ? "1" : "0");
        l.sql("useflag", CheckBox1->isChecked() ? "1" : "0");
        return [l, duplicateName, table, key, item](db::MemTable &saved) {
            return InsertRecord(1, &saved, table, l.fields, l.values, duplicateName, item, key, 0, 0, table,
                                QStringLiteral("*"));
        };
    }
    QString set;
    const bool nameChanged = ChangedText(set, NameColumn, Edit1->text());
    ChangedText(set, "namecode", Edit2->text());
    ChangedFlag(set, "defaultflag", CheckBox2->isChecked());
    ChangedFlag(set, "useflag", CheckBox1->isChecked());
    if (set.isEmpty())
        return [](db::MemTable &) { return QStringLiteral("no"); };
    // The assignments are gathered with a separator after each one; the last has to go before the
    // list enters the statement.
    set.chop(1);
    // The name test does not exclude the record itself, so with an unchanged name it would match
    // the entry's own row. A condition on negative keys takes its place then.
    const QString duplicate = nameChanged ? duplicateName : key + "<0";
    const QString cond = key + "=" + QString::number(RecordId);
    return [set, duplicate, cond, table, key](db::MemTable &saved) {
        return UpdateRecord(1, &saved, table, set, cond, duplicate, cond, table, key, QStringLiteral("*"));
    };
}
