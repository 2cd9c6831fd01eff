/*
 * Edits the name and code of one category node, adding a node unless NodeMode is 2. FillControls
 * records the starting texts in StoredName and StoredCode, and a difference from these marks the
 * dialog as changed. SaveRecord and the closing question in CanClose share SaveCategoryNode, which
 * writes on a worker and moves the stored texts forward on success, so that the next done() finds
 * nothing changed and can close.
 */
#include "Clt_TreeEdit1.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <utility>

#include "category_nodes.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "platform/ui/message_box.h"

TFrm_Clt_TreeEdit1::TFrm_Clt_TreeEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_TreeEdit1"));
    setWindowTitle(QStringLiteral("分类资料"));
    auto *grid = new QGridLayout(Body);
    grid->setContentsMargins(22, 22, 18, 18);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    Label4 = new QLabel(QStringLiteral("名称："), Body);
    Label4->setObjectName(QStringLiteral("Label4"));
    MarkRequired(Label4);
    Edit1 = new QLineEdit(Body);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    MarkRequired(Edit1);
    Label1 = new QLabel(QStringLiteral("编号："), Body);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit2 = new QLineEdit(Body);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(50);
    Label2 = new QLabel(QStringLiteral("(新增时留空，系统自动编号)"), Body);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: #8a96a3;"));
    for (QLabel *l : {Label4, Label1})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Label2, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    setFixedSize(470, 190);
    SetEnterOrder({Edit1, Edit2});
    setTabOrder(BitBtn1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    // The inherited click handling is removed so that this button can set Cancelled first;
    // CanClose then skips its question. Closing in another way leaves Cancelled false and still
    // asks about changes.
    disconnect(BitBtn3, nullptr, this, nullptr);
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        reject();
    });
}

QWidget *TFrm_Clt_TreeEdit1::NameEdit() const { return Edit1; }

void TFrm_Clt_TreeEdit1::showEvent(QShowEvent *e)
{
    // The rights of the buttons are those of the tree the opener named.
    Setup({KeyColumn, QString(), QString(), CategoryRightCode(TableName, 3), CategoryRightCode(TableName, 4), QString()});
    RecordEditDialog::showEvent(e);
}

void TFrm_Clt_TreeEdit1::FillControls(int)
{
    // The opener filled the boxes of an edited node.
    if (NodeMode == 2) {
        StoredName = Edit1->text();
        StoredCode = Edit2->text();
    } else {
        StoredName.clear();
        StoredCode.clear();
    }
    Cancelled = false;
}

// Returns false only for an empty name, and the callback is not called then. After true, the
// callback receives the outcome: at once when nothing changed, otherwise when the worker has
// finished, unless the dialog was destroyed meanwhile.
bool TFrm_Clt_TreeEdit1::SaveCategoryNode(std::function<void(bool saved)> then)
{
    const QString name = Edit1->text(), code = Edit2->text();
    if (name.isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空！"));
        Edit1->setFocus();
        return false;
    }
    const QString namecode = MakeNameCode(name);
    const bool insert = NodeMode != 2;
    if (!insert && name == StoredName && code == StoredCode) {
        if (then)
            then(true);
        return true;
    }
    // The write runs on a worker behind the wait box: a file another program holds (its
    // maintenance, a long report) is waited out there and the box says why, while this
    // window keeps painting.
    std::function<QString()> write;
    const QString table = TableName, keyColumn = KeyColumn;
    if (insert) {
        const QString values = SqlText(name) + "," + SqlText(namecode) + "," + QString::number(ParentId);
        write = [table, keyColumn, values, parentId = ParentId, code] {
            db::MemTable target(QStringLiteral("FDM_Edit1"));
            return InsertCategoryNode(table, values, keyColumn, parentId, code, &target);
        };
    } else {
        QString set;
        // namecode is derived from the name, so both are written only for a new name; with just
        // the code changed, the set text holds tablecode alone.
        if (name != StoredName)
            set = "name=" + SqlText(name) + ",namecode=" + SqlText(namecode) + ",";
        set += "tablecode=" + SqlText(code);
        // An unchanged code would match the node's own row in a duplicate test, so the condition
        // becomes key < 0 instead, which finds nothing as long as keys are not negative.
        const QString duplicate = code != StoredCode ? "tablecode=" + SqlText(code) : keyColumn + "<0";
        const QString cond = keyColumn + "=" + QString::number(NodeId);
        write = [table, keyColumn, set, duplicate, cond] {
            db::MemTable target(QStringLiteral("FDM_Edit1"));
            return UpdateRecord(0, &target, table, set, cond, duplicate, cond, table, keyColumn, QStringLiteral("*"));
        };
    }
    QPointer<TFrm_Clt_TreeEdit1> self(this);
    RunWindowWorker(this, WaitTextSaving, std::move(write), [self, insert, name, code, then](const QString &result) {
        if (!self)
            return;
        const bool saved = result.isEmpty(); // a refusal was shown
        if (saved) {
            self->Saved = true;
            // After an insert, the name box and its stored text are both empty and the stored code
            // equals the one just saved, so the dialog counts as unchanged. This has to happen
            // before the callback, which may close the dialog through done().
            self->StoredCode = code;
            if (insert) {
                self->Edit1->clear();
                self->StoredName.clear();
                self->Edit1->setFocus();
            } else {
                self->StoredName = name;
            }
        }
        if (then)
            then(saved);
    });
    return true;
}

void TFrm_Clt_TreeEdit1::SaveRecord(int saveKind)
{
    SaveKind = saveKind;
    QPointer<TFrm_Clt_TreeEdit1> self(this);
    const bool started = SaveCategoryNode([self, saveKind](bool saved) {
        if (!self)
            return;
        emit self->saveFinished(saved ? QString() : QStringLiteral("保存失败！"));
        // Kind 0 leaves the dialog open after a save; the other kinds accept it.
        if (saved && saveKind != 0)
            self->accept();
    });
    // The callback does not run when the save was not started, so the failure is reported here.
    if (!started)
        emit saveFinished(QStringLiteral("保存失败！"));
}

bool TFrm_Clt_TreeEdit1::CanClose(int r)
{
    const bool changed = (Edit1->text() != StoredName || Edit2->text() != StoredCode) && !Cancelled;
    if (!changed)
        return true;
    // The button belonging to the current mode stands for whether a save is available; when it is
    // disabled no question is asked, as a Yes could not be offered.
    QPushButton *saver = NodeMode == 2 ? BitBtn2 : BitBtn1;
    if (!saver->isEnabled())
        return true; // the changes are dropped
    switch (ui::questionBoxWithCancel(this, QStringLiteral("询问"), QStringLiteral("当前数据已更改，是否保存？"))) {
    case ui::Answer::Yes: {
        // Closes once saved; a refused save keeps the dialog open with its message shown.
        QPointer<TFrm_Clt_TreeEdit1> self(this);
        // Returning false keeps the window open while the worker writes. On success done(r) runs
        // again with the original result, and CanClose then finds the stored texts equal to the
        // boxes and lets it pass.
        SaveCategoryNode([self, r](bool saved) {
            if (self && saved)
                self->done(r);
        });
        return false;
    }
    case ui::Answer::No:
        return true;
    case ui::Answer::Cancel:
        break;
    }
    return false;
}

void TFrm_Clt_TreeEdit1::done(int r)
{
    if (!CanClose(r))
        return;
    RecordEditDialog::done(r);
}
