/*
 * Changes the current operator's login password, or resets it to empty after a question. Both
 * buttons end in changeWorker, which takes the texts and the staff id from the user-interface side
 * and lets a worker call ChangePassword with mode 2 for a change or 0 for a reset. An empty answer
 * closes the dialog; any other leaves it open with the boxes as typed. The new password is checked
 * against its repeat before a change, but not before a reset.
 */
#include "Clt_UserChangePWD.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/wait_step.h"
#include "platform/ui/dialog_parts.h"

// The two texts are compared first, so a long pair that differs gets the mismatch message. A
// length of 50 passes and 51 does not; two empty texts agree and pass. The boxes also stop at 50
// characters, so that limit and this one should change together.
QString CheckNewPassword(const QString &newPwd, const QString &repeated)
{
    if (newPwd != repeated)
        return QStringLiteral("两次新密码不一致，请重新输入！");
    if (newPwd.size() > 50)
        return QStringLiteral("新密码内容太长，请重新输入！");
    return QString();
}

TFrm_Clt_UserChangePWD::TFrm_Clt_UserChangePWD(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Clt_UserChangePWD"));
    setWindowTitle(QStringLiteral("更改登陆密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 330);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(MakeDialogHeader(this, QStringLiteral(":/shell/password.svg"), QStringLiteral("更改登陆密码"),
                                    QStringLiteral("修改后请使用新密码登陆系统")));
    auto *form = new QFormLayout;
    form->setContentsMargins(28, 18, 28, 10);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto makeEdit = [this](const char *name, bool password) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(50);
        if (password)
            e->setEchoMode(QLineEdit::Password);
        // The Enter key handling in eventFilter depends on this; a box without the filter would
        // not pass the focus on.
        e->installEventFilter(this);
        return e;
    };
    ComboBox1 = makeEdit("ComboBox1", false);
    ComboBox1->setReadOnly(true);
    MaskEdit1 = makeEdit("MaskEdit1", true);
    MaskEdit2 = makeEdit("MaskEdit2", true);
    MaskEdit3 = makeEdit("MaskEdit3", true);
    auto *opLabel = new QLabel(QStringLiteral("操作员："), this);
    opLabel->setStyleSheet(QStringLiteral("color: #7b8794;"));
    form->addRow(opLabel, ComboBox1);
    form->addRow(QStringLiteral("旧密码："), MaskEdit1);
    form->addRow(QStringLiteral("新密码："), MaskEdit2);
    form->addRow(QStringLiteral("重复新密码："), MaskEdit3);
    lay->addLayout(form);
    lay->addStretch(1);
    QHBoxLayout *buttons = nullptr;
    lay->addWidget(MakeButtonBar(this, &buttons));
    SpeedButton1 = new QPushButton(QStringLiteral("重置密码为空"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog can otherwise answer the Enter key, and a reset should come only
    // from a deliberate press of this button.
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #2f6cb8; padding: 4px 2px; }"
                                               "QPushButton:hover { text-decoration: underline; }"));
    buttons->insertWidget(0, SpeedButton1);
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), QStringLiteral("保存(&S)"), true);
    BitBtn2 = AddBarButton(buttons, this, QStringLiteral("BitBtn2"), QStringLiteral("退出(&C)"));
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::SpeedButton1Click);
}

void TFrm_Clt_UserChangePWD::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Set on each showing, so the box follows the operator logged in at that time.
    ComboBox1->setText(CurUserName);
    MaskEdit1->setFocus();
}

bool TFrm_Clt_UserChangePWD::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks the boxes and stops on the save button.
            QWidget *next = o == ComboBox1   ? static_cast<QWidget *>(MaskEdit1)
                            : o == MaskEdit1 ? static_cast<QWidget *>(MaskEdit2)
                            : o == MaskEdit2 ? static_cast<QWidget *>(MaskEdit3)
                            : o == MaskEdit3 ? static_cast<QWidget *>(BitBtn1)
                                             : nullptr;
            if (next) {
                next->setFocus();
                // The key is used up here. Passed on, it would reach the dialog, where Enter can
                // press the default button and so save with boxes still unfilled. Saving from the
                // last box therefore takes one more press, on the button itself.
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFrm_Clt_UserChangePWD::BitBtn1Click()
{
    const QString msg = CheckNewPassword(MaskEdit2->text(), MaskEdit3->text());
    if (!msg.isEmpty()) {
        ShowInfo(msg);
        MaskEdit2->setFocus();
        return;
    }
    // Reached only when both new texts agree; after a mismatch the focus returns to the first of
    // them and nothing is sent.
    changeWorker(2);
}

void TFrm_Clt_UserChangePWD::SpeedButton1Click()
{
    // The new password boxes play no part in this decision, so whatever they hold is not checked.
    // A refusal leaves everything as it was.
    if (AskYesNo(QStringLiteral("是否确定重置登陆密码为空？"), this))
        changeWorker(0);
}

void TFrm_Clt_UserChangePWD::changeWorker(int mode)
{
    // Widgets may be read only on the user-interface thread, so the texts are copied before the
    // worker starts. The staff id is fixed here too, and the save stays with the operator who
    // asked for it.
    const QString oldPwd = MaskEdit1->text(), newPwd = MaskEdit2->text();
    const int staffId = CurStaffId;
    QPointer<TFrm_Clt_UserChangePWD> self(this);
    RunWindowWorker(
        this, WaitTextSaving,
        [self, mode, oldPwd, newPwd, staffId]() -> QString {
            // An empty answer also means success, but the finishing step tests the dialog again,
            // so nothing follows when it is gone.
            if (!self)
                return QString();
            // The worker's own table: the dialog may be freed meanwhile.
            db::MemTable target(QStringLiteral("FDM_Edit1"));
            return ChangePassword(&target, mode, oldPwd, newPwd, staffId);
        },
        [self](const QString &result) {
            if (self && result.isEmpty())
                self->accept();
        });
}
