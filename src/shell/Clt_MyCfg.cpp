/*
 * Lets the current operator edit an idle time and two print switches, stores them in the
 * operator's aa_staff rows and then puts them into force in the running program. Each showing
 * fills the boxes from the globals IdleMinutes, PrintPreview and DefaultPrint. A save reads the
 * boxes once, hands those copies to a worker that builds and runs the update, and sets the globals
 * from the same copies only when the answer is empty. A failed save therefore leaves the running
 * settings as they were.
 */
#include "Clt_MyCfg.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "platform/ui/dialog_parts.h"
#include "platform/worker/worker.h"

// " 15 " gives 15, while "abc", "1.5", "-3", an empty box and a number too big for an int all give
// 0, which the dialog presents as no locking.
int IdleMinutesFromText(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v > 0 ? v : 0;
}

// With 15, true and false this gives "idlemin=15,printpreview=1,defaultprint=0". Only a number and
// fixed texts go in, so nothing here needs quoting.
QString MyCfgSetList(int idleMinutes, bool preview, bool defaultPrint)
{
    return "idlemin=" + QString::number(idleMinutes) + "," + (preview ? "printpreview=1," : "printpreview=0,")
           + (defaultPrint ? "defaultprint=1" : "defaultprint=0");
}

// Rows are picked by name and not by staffid. The name is the one free text in the statement, so
// it passes through SqlQuote before it is set between quotes.
QString SaveMyCfg(db::MemTable &target, const QString &operatorName, int idleMinutes, bool preview, bool defaultPrint)
{
    const QString condition = "name='" + SqlQuote(operatorName) + "'";
    return UpdateRecord(0, &target, QStringLiteral("aa_staff"), MyCfgSetList(idleMinutes, preview, defaultPrint), condition,
                        QStringLiteral("staffid=0"), condition, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                        QStringLiteral("*"));
}

TFrm_Clt_MyCfg::TFrm_Clt_MyCfg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Clt_MyCfg"));
    setWindowTitle(QStringLiteral("我的设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(380, 300);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(MakeDialogHeader(this, QStringLiteral(":/shell/mycfg.svg"), QStringLiteral("我的设置"),
                                    QStringLiteral("只对当前操作员生效，保存后立即起作用")));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 18, 24, 14);
    body->setSpacing(8);
    body->addWidget(new QLabel(QStringLiteral("离开锁定时间："), this));
    auto *row = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(120);
    Edit1->installEventFilter(this);
    row->addWidget(Edit1);
    auto *unit = new QLabel(QStringLiteral("分钟无操作后锁定（0 表示不锁定）"), this);
    unit->setStyleSheet(QStringLiteral("color: #7b8794;"));
    row->addWidget(unit, 1);
    body->addLayout(row);
    body->addSpacing(8);
    CheckBox1 = new QCheckBox(QStringLiteral("打印单据前先预览"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    body->addWidget(CheckBox1);
    body->addWidget(CheckBox2);
    body->addStretch(1);
    lay->addLayout(body, 1);
    QHBoxLayout *buttons = nullptr;
    lay->addWidget(MakeButtonBar(this, &buttons));
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), QStringLiteral("保存(&S)"), true);
    BitBtn2 = AddBarButton(buttons, this, QStringLiteral("BitBtn2"), QStringLiteral("退出(&C)"));
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_MyCfg::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFrm_Clt_MyCfg::BitBtn1Click);
}

void TFrm_Clt_MyCfg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The boxes are refilled on every showing, so edits left unsaved in an earlier showing of the
    // same dialog are dropped.
    Edit1->setText(QString::number(IdleMinutes));
    CheckBox1->setChecked(PrintPreview);
    CheckBox2->setChecked(DefaultPrint);
    Edit1->setFocus();
    Edit1->end(false);
}

bool TFrm_Clt_MyCfg::eventFilter(QObject *o, QEvent *e)
{
    // Leaving the box shows the number that would be saved: "abc" turns into 0 and "007" into 7.
    // The event still goes on to the base class, so the box handles its loss of focus as usual.
    if (o == Edit1 && e->type() == QEvent::FocusOut)
        Edit1->setText(QString::number(IdleMinutesFromText(Edit1->text())));
    return QDialog::eventFilter(o, e);
}

void TFrm_Clt_MyCfg::BitBtn1Click()
{
    // Enter saves straight from the box: its text is read by the same rule as on leaving it.
    const int minutes = IdleMinutesFromText(Edit1->text());
    Edit1->setText(QString::number(minutes));
    const bool preview = CheckBox1->isChecked(), print = CheckBox2->isChecked();
    QPointer<TFrm_Clt_MyCfg> self(this);
    // The name is copied now, so the save stays with the operator who pressed the button.
    const QString name = CurUserName;
    RunWindowWorker(
        this, WaitTextSaving,
        [self, name, minutes, preview, print]() -> QString {
            if (!self)
                return QString();
            // The worker's own table: the dialog may be freed meanwhile.
            db::MemTable target(QStringLiteral("FDM_Edit1"));
            return SaveMyCfg(target, name, minutes, preview, print);
        },
        [self, minutes, preview, print](const QString &result) {
            if (!self)
                return;
            if (!result.isEmpty()) {
                self->Edit1->setFocus();
                return;
            }
            // These are the values that were sent, not the boxes read again, so the running
            // settings match the stored row even if a box changed during the save.
            IdleMinutes = minutes;
            PrintPreview = preview;
            DefaultPrint = print;
            self->accept();
        });
}
