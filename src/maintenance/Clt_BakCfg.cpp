/*
 * Shows the backup settings of config.ini, lets the user edit them, and then saves them or tries
 * out one send-out target. The values travel as one BakCfgForm: FormShow reads it from the file,
 * fillControls puts it on screen, Form() collects it again, and a check runs on that copy before a
 * worker starts. Saving writes the file and closes the dialog; a test instead puts the screen's
 * values into Clt_DM1 and works from a copy of them. Both finish steps hold a QPointer, since the
 * dialog may be gone when the worker ends.
 */
#include "Clt_BakCfg.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "backup_data.h"
#include "backup_sendout.h"
#include "netdisk_upload.h"
#include "core/data_module.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "platform/ui/dialog_parts.h"
#include "shell/window_registry.h"

// Empty by default; Edit_OldPathPropertiesButtonClick then falls back to Qt's own folder dialog.
std::function<QString(QWidget *, const QString &)> BakCfgFolderDialog;

namespace {

QLabel *rightLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLineEdit *edit(const QString &name, QWidget *parent, bool password = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// A QLabel has no clicked signal: the click is caught in eventFilter, so a new link also has to
// get the filter installed in the constructor and a branch there.
QLabel *helpLink(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setToolTip(hint);
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(QStringLiteral("color: #2f6cb8; font-weight: bold;"));
    return l;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #245a9e; font-weight: bold; padding-top: 4px;"));
    return l;
}

QFrame *rule(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: #dde4ee;"));
    return f;
}

} // namespace

// Builds the whole form in code, top to bottom, on a four-column grid: caption, stretching field,
// port caption, and port or help mark. No stored values are loaded here; that waits for the first
// show.
TFrm_Clt_BakCfg::TFrm_Clt_BakCfg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_BakCfg"));
    setWindowTitle(QStringLiteral("备份配置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one dialog, so the white background is not inherited by the child
    // widgets. It has to match the object name set above.
    setStyleSheet(QStringLiteral("QDialog#Frm_Clt_BakCfg { background: #ffffff; }"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *body = new QWidget(this);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(18, 10, 18, 8);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(5);
    g->setColumnMinimumWidth(0, 96);
    g->setColumnStretch(1, 1);
    // Next free grid row. Calls that share a row pass r, and the last one passes r++. So the title
    // takes row 0, the modes 1, the schedule 2, the path 3, the retention days 4 and the note 5;
    // the mail block then starts with its line in row 6 and its tick box in row 7.
    int r = 0;

    g->addWidget(sectionTitle(QStringLiteral("备份方式："), body), r++, 0, 1, 4);
    auto *modes = new QHBoxLayout;
    CheckBox0 = new QCheckBox(QStringLiteral("退出备份"), body);
    CheckBox0->setObjectName(QStringLiteral("CheckBox0"));
    CheckBox5 = new QCheckBox(QStringLiteral("含打印样式"), body);
    CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
    CheckBox1 = new QCheckBox(QStringLiteral("软件定时备份"), body);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // CheckBox1 and CheckBox2 belong to no layout, so without hide() they would appear in the
    // corner of body. They exist to carry the two stored schedule flags from fillControls to
    // Form(), so that a save hands them on unchanged.
    CheckBox1->hide();
    CheckBox2 = new QCheckBox(QStringLiteral("数据库定时备份"), body);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->hide();
    modes->addWidget(CheckBox0);
    modes->addSpacing(16);
    modes->addWidget(CheckBox5);
    modes->addStretch(1);
    g->addLayout(modes, r++, 1, 1, 3);

    // The schedule is shown as stored; nothing in this dialog changes it.
    auto *schedule = new QWidget(body);
    auto *sl = new QHBoxLayout(schedule);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new QLabel(QStringLiteral("每"), schedule));
    Edit12 = edit(QStringLiteral("Edit12"), schedule);
    Edit12->setFixedWidth(44);
    sl->addWidget(Edit12);
    sl->addWidget(new QLabel(QStringLiteral("天的"), schedule));
    DateTimePicker1 = new QDateTimeEdit(schedule);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    DateTimePicker1->setToolTip(QStringLiteral("*每天什么时间数据自动备份到服务器电脑上"));
    sl->addWidget(DateTimePicker1);
    sl->addWidget(new QLabel(QStringLiteral("进行备份"), schedule));
    sl->addStretch(1);
    // Disabling the holder disables Edit12 and the time field with it, but Form() still reads
    // both.
    schedule->setEnabled(false);
    g->addWidget(rightLabel(QStringLiteral("备份时间："), body), r, 0);
    g->addWidget(schedule, r++, 1, 1, 3);

    Edit_OldPath = edit(QStringLiteral("Edit_OldPath"), body);
    // Typing is off, so a new path comes only from the folder dialog, which applies the length
    // limit and the closing slash.
    Edit_OldPath->setReadOnly(true);
    Edit_OldPath->setPlaceholderText(QStringLiteral("*本机电脑路径"));
    Edit_OldPath->setToolTip(QStringLiteral("*本机电脑路径"));
    QAction *browse = Edit_OldPath->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setToolTip(QStringLiteral("请选择本地备份路径"));
    connect(browse, &QAction::triggered, this, [this] { Edit_OldPathPropertiesButtonClick(); });
    g->addWidget(rightLabel(QStringLiteral("本地备份路径："), body), r, 0);
    g->addWidget(Edit_OldPath, r++, 1, 1, 3);

    auto *keep = new QHBoxLayout;
    Edit6 = edit(QStringLiteral("Edit6"), body);
    Edit6->setFixedWidth(60);
    keep->addWidget(Edit6);
    keep->addWidget(new QLabel(QStringLiteral("天备份数据"), body));
    keep->addStretch(1);
    g->addWidget(rightLabel(QStringLiteral("保留最近："), body), r, 0);
    g->addLayout(keep, r++, 1, 1, 3);
    // The purge never touches what an operator saved on purpose: say so where the days are set.
    auto *retentionNote = new QLabel(QStringLiteral("只清理本地备份路径中的自动备份，手动备份请在备份日志中删除"), body);
    retentionNote->setObjectName(QStringLiteral("LB_RetentionNote"));
    retentionNote->setStyleSheet(QStringLiteral("color: gray; font-size: 12px;"));
    g->addWidget(retentionNote, r++, 0, 1, 4, Qt::AlignRight);

    // Starts the block of one send-out target: a separating line, then the tick box and its test
    // button in one row. box and button are references to the member pointers, so the call itself
    // fills the members.
    auto targetRow = [&](QCheckBox *&box, const QString &boxName, const QString &text, QPushButton *&button,
                         const QString &buttonName, const QString &buttonText) {
        g->addWidget(rule(body), r++, 0, 1, 4);
        box = new QCheckBox(text, body);
        box->setObjectName(boxName);
        box->setStyleSheet(QStringLiteral("font-weight: bold; color: #245a9e;"));
        button = new QPushButton(buttonText, body);
        button->setObjectName(buttonName);
        // Push buttons in a QDialog are auto-default, and Return could otherwise start a test.
        button->setAutoDefault(false);
        g->addWidget(box, r, 0, 1, 2);
        g->addWidget(button, r++, 2, 1, 2, Qt::AlignRight);
    };
    // The host has to go in with r and the port with r++, or the two would land in different rows.
    auto portRow = [&](const QString &caption, QLineEdit *host, QLineEdit *port) {
        g->addWidget(rightLabel(caption, body), r, 0);
        g->addWidget(host, r, 1);
        g->addWidget(new QLabel(QStringLiteral("端口号："), body), r, 2);
        port->setFixedWidth(56);
        g->addWidget(port, r++, 3);
    };
    // Without an extra widget the field spans columns 1 to 3; with one it stops at column 2 and
    // leaves the last column to the help mark.
    auto fieldRow = [&](const QString &caption, QWidget *field, QWidget *extra = nullptr) {
        g->addWidget(rightLabel(caption, body), r, 0);
        if (extra) {
            g->addWidget(field, r, 1, 1, 2);
            g->addWidget(extra, r++, 3);
        } else {
            g->addWidget(field, r++, 1, 1, 3);
        }
    };

    targetRow(CheckBox3, QStringLiteral("CheckBox3"), QStringLiteral("备份后发到邮箱"), BitBtn3, QStringLiteral("BitBtn3"),
              QStringLiteral("验证发件邮箱"));
    Edit1 = edit(QStringLiteral("Edit1"), body);
    Edit7 = edit(QStringLiteral("Edit7"), body);
    portRow(QStringLiteral("邮件服务器："), Edit1, Edit7);
    Edit2 = edit(QStringLiteral("Edit2"), body);
    fieldRow(QStringLiteral("发件邮箱："), Edit2);
    Edit3 = edit(QStringLiteral("Edit3"), body, true);
    Label19 = helpLink(QStringLiteral("Label19"), QStringLiteral("？"), QStringLiteral("点击查看如何获取QQ邮箱SMTP授权码"), body);
    fieldRow(QStringLiteral("授权码/密码："), Edit3, Label19);
    Edit4 = edit(QStringLiteral("Edit4"), body);
    fieldRow(QStringLiteral("收件邮箱："), Edit4);

    targetRow(CheckBox4, QStringLiteral("CheckBox4"), QStringLiteral("备份后发到ftp服务器"), BitBtn4, QStringLiteral("BitBtn4"),
              QStringLiteral("验证ftp服务器"));
    Edit5 = edit(QStringLiteral("Edit5"), body);
    Edit8 = edit(QStringLiteral("Edit8"), body);
    portRow(QStringLiteral("ftp服务器："), Edit5, Edit8);
    Edit9 = edit(QStringLiteral("Edit9"), body);
    fieldRow(QStringLiteral("用户名："), Edit9);
    Edit10 = edit(QStringLiteral("Edit10"), body, true);
    fieldRow(QStringLiteral("密码："), Edit10);
    Edit11 = edit(QStringLiteral("Edit11"), body);
    Edit11->setPlaceholderText(QStringLiteral("完整的ftp目录"));
    fieldRow(QStringLiteral("ftp存放目录："), Edit11);

    targetRow(CheckBox6, QStringLiteral("CheckBox6"), QStringLiteral("备份后发到百度网盘"), BitBtn5, QStringLiteral("BitBtn5"),
              QStringLiteral("验证百度网盘"));
    Label20 = helpLink(QStringLiteral("Label20"), QStringLiteral("获取授权码："), QStringLiteral("点击获取授权码"), body);
    Label20->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit13 = edit(QStringLiteral("Edit13"), body, true);
    Edit13->setPlaceholderText(QStringLiteral("请先获取授权码"));
    Label21 = helpLink(QStringLiteral("Label21"), QStringLiteral("？"), QStringLiteral("点击获取授权码"), body);
    g->addWidget(Label20, r, 0);
    g->addWidget(Edit13, r, 1, 1, 2);
    g->addWidget(Label21, r++, 3);
    Edit14 = edit(QStringLiteral("Edit14"), body);
    Edit14->setPlaceholderText(QStringLiteral("网盘目录"));
    Label23 = helpLink(QStringLiteral("Label23"), QStringLiteral("？"), QStringLiteral("点击查看如何设置网盘存放目录"), body);
    fieldRow(QStringLiteral("网盘存放目录："), Edit14, Label23);
    root->addWidget(body, 1);

    // Filled in by MakeButtonBar, so that call must come before the buttons are added.
    QHBoxLayout *buttons = nullptr;
    root->addWidget(MakeButtonBar(this, &buttons));
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), QStringLiteral("保存(&S)"), true);
    BitBtn2 = AddBarButton(buttons, this, QStringLiteral("BitBtn2"), QStringLiteral("取消(&C)"));

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { TestClick(0); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { TestClick(1); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { TestClick(2); });
    // The filter does three jobs: it tidies these four number fields when they lose focus, moves
    // on from the fields at Return or Enter, and handles clicks on the help labels. A field left
    // out of these lists gets none of that.
    for (QLineEdit *e : {Edit6, Edit7, Edit8, Edit12})
        e->installEventFilter(this);
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker1, Edit_OldPath, Edit1, Edit2, Edit3, Edit4, Edit5,
                                                        Edit9, Edit10, Edit11, Edit13, Edit14})
        w->installEventFilter(this);
    for (QLabel *l : {Label19, Label20, Label21, Label23})
        l->installEventFilter(this);
    // The size is fixed, so rows added to the grid need a larger height here.
    setFixedSize(420, 640);
}

// A dialog can be shown more than once, for example after being hidden. Loading only the first
// time keeps entries that were typed but not saved.
void TFrm_Clt_BakCfg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

// Reads the file into the controls. The read also fills ShownNextDate, which BitBtn1Click later
// passes to WriteBakCfg.
void TFrm_Clt_BakCfg::FormShow()
{
    BakCfgForm f = ReadBakCfgForm(AppPath + "/config.ini", QDateTime::currentDateTime(), &ShownNextDate);
    // With no path stored, a folder beside the program is offered: an AppPath of D:/app gives
    // D:/app/自动备份数据/. It reaches the file only if the user saves.
    if (f.path.isEmpty())
        f.path = AppPath + QStringLiteral("/自动备份数据/");
    fillControls(f);
    Edit_OldPath->setFocus();
    // Once the dialog is active: the caret at the end, nothing selected.
    QTimer::singleShot(0, this, [this] {
        Edit_OldPath->deselect();
        Edit_OldPath->end(false);
    });
}

// The counterpart of Form(): a setting added to BakCfgForm needs a line in both, or saving would
// write its default value instead of the stored one.
void TFrm_Clt_BakCfg::fillControls(const BakCfgForm &f)
{
    CheckBox0->setChecked(f.exitBackup);
    CheckBox1->setChecked(f.schedule1);
    CheckBox2->setChecked(f.schedule2);
    CheckBox5->setChecked(f.withTemplates);
    Edit12->setText(f.interval);
    // Only the time is displayed, but the control keeps the date as well, and Form() gets both
    // back through dateTime().
    DateTimePicker1->setDateTime(f.cfgDate);
    Edit_OldPath->setText(f.path);
    Edit6->setText(f.retention);
    CheckBox3->setChecked(f.mail);
    Edit1->setText(f.mailHost);
    Edit7->setText(f.mailPort);
    Edit2->setText(f.mailUser);
    Edit3->setText(f.mailPassword);
    Edit4->setText(f.mailTo);
    CheckBox4->setChecked(f.ftp);
    Edit5->setText(f.ftpHost);
    Edit8->setText(f.ftpPort);
    Edit9->setText(f.ftpUser);
    Edit10->setText(f.ftpPassword);
    Edit11->setText(f.ftpFolder);
    CheckBox6->setChecked(f.disk);
    Edit13->setText(f.diskCode);
    Edit14->setText(f.diskFolder);
}

// Takes the texts exactly as they stand, unchecked. The callers pass the result through
// CheckBakCfgForm or CheckBakCfgTarget before using it.
BakCfgForm TFrm_Clt_BakCfg::Form() const
{
    BakCfgForm f;
    f.exitBackup = CheckBox0->isChecked();
    f.schedule1 = CheckBox1->isChecked();
    f.schedule2 = CheckBox2->isChecked();
    f.withTemplates = CheckBox5->isChecked();
    f.interval = Edit12->text();
    f.cfgDate = DateTimePicker1->dateTime();
    f.path = Edit_OldPath->text();
    f.retention = Edit6->text();
    f.mail = CheckBox3->isChecked();
    f.mailHost = Edit1->text();
    f.mailPort = Edit7->text();
    f.mailUser = Edit2->text();
    f.mailPassword = Edit3->text();
    f.mailTo = Edit4->text();
    f.ftp = CheckBox4->isChecked();
    f.ftpHost = Edit5->text();
    f.ftpPort = Edit8->text();
    f.ftpUser = Edit9->text();
    f.ftpPassword = Edit10->text();
    f.ftpFolder = Edit11->text();
    f.disk = CheckBox6->isChecked();
    f.diskCode = Edit13->text();
    f.diskFolder = Edit14->text();
    return f;
}

// Puts the cursor where a failed check points. None leaves the focus where it is.
void TFrm_Clt_BakCfg::focusField(BakCfgField field)
{
    QWidget *w = nullptr;
    switch (field) {
    case BakCfgField::Path: w = Edit_OldPath; break;
    case BakCfgField::MailHost: w = Edit1; break;
    case BakCfgField::MailUser: w = Edit2; break;
    case BakCfgField::MailPassword: w = Edit3; break;
    case BakCfgField::MailTo: w = Edit4; break;
    case BakCfgField::FtpHost: w = Edit5; break;
    case BakCfgField::FtpUser: w = Edit9; break;
    case BakCfgField::FtpPassword: w = Edit10; break;
    case BakCfgField::FtpFolder: w = Edit11; break;
    case BakCfgField::DiskCode: w = Edit13; break;
    case BakCfgField::DiskFolder: w = Edit14; break;
    case BakCfgField::None: break;
    }
    if (w)
        w->setFocus();
}

// Checks the entries, then writes them on a worker. f is a local copy that the check may correct,
// and that corrected copy is what gets written.
void TFrm_Clt_BakCfg::BitBtn1Click()
{
    BakCfgForm f = Form();
    const BakCfgCheck c = CheckBakCfgForm(f);
    Edit12->setText(f.interval);
    Edit6->setText(f.retention);
    Edit7->setText(f.mailPort);
    Edit8->setText(f.ftpPort); // as far as the checks got, the number fields are rewritten
    // An empty message means that the check passed; this holds for CheckBakCfgTarget too.
    if (!c.message.isEmpty()) {
        ShowInfo(c.message);
        focusField(c.field);
        return;
    }
    // Copied out here because the worker must not read the dialog's members: it runs beside the
    // user-interface thread, and the dialog may be closed meanwhile.
    const QString shown = ShownNextDate;
    QPointer<TFrm_Clt_BakCfg> self(this);
    RunWindowWorker(
        this, QStringLiteral("正在保存数据，请稍候......"),
        [f, shown] { return WriteBakCfg(f, shown, AppPath + "/config.ini", QDateTime::currentDateTime()); },
        [self](const QString &result) {
            // The dialog can be deleted while the file is being written; the QPointer is then null
            // and nothing is left to update.
            if (!self)
                return;
            emit self->finishedWork();
            if (!result.isEmpty())
                return; // shown; the dialog stays open with the entries
            ShowInfo(QStringLiteral("设置成功！"));
            // Set before accept(), so that whoever opened the dialog finds it true when the dialog
            // returns.
            self->CfgSaved = true;
            self->accept();
        });
}

// Tries one target with the values on screen, saved or not. kind must be 0, 1 or 2: it indexes the
// questions below, and what is neither 0 nor 1 is treated as the cloud disk.
void TFrm_Clt_BakCfg::TestClick(int kind)
{
    BakCfgForm f = Form();
    const BakCfgCheck c = CheckBakCfgTarget(f, kind);
    // The check may have rewritten the port, so it is shown again even when the check failed. The
    // cloud disk has no port field.
    if (kind == 0)
        Edit7->setText(f.mailPort);
    else if (kind == 1)
        Edit8->setText(f.ftpPort);
    if (!c.message.isEmpty()) {
        ShowInfo(c.message);
        focusField(c.field);
        return;
    }
    static const char *const questions[] = {"是否确定验证发件邮箱？", "是否确定验证ftp服务器？", "是否确定验证百度网盘？"};
    if (!AskYesNo(QString::fromUtf8(questions[kind]), this))
        return;
    // Set only after the user has agreed, so a refused question leaves the kind of the previous
    // test.
    TestKind = kind;
    // The values on screen serve the test and the data module keeps them until the settings
    // are next read from the file.
    if (Clt_DM1) {
        if (kind == 0) {
            Clt_DM1->E_flag = f.mail ? 1 : 0;
            Clt_DM1->E_host = f.mailHost;
            // toInt() turns "465" into 465 and gives 0 for a text that is not a number.
            Clt_DM1->E_port = f.mailPort.toInt();
            Clt_DM1->E_username = f.mailUser;
            Clt_DM1->E_password = f.mailPassword;
            Clt_DM1->E_rcvname = f.mailTo;
        } else if (kind == 1) {
            Clt_DM1->F_flag = f.ftp ? 1 : 0;
            Clt_DM1->F_host = f.ftpHost;
            Clt_DM1->F_port = f.ftpPort.toInt();
            Clt_DM1->F_username = f.ftpUser;
            Clt_DM1->F_password = f.ftpPassword;
            Clt_DM1->F_folder = f.ftpFolder;
        } else {
            Clt_DM1->B_N_flag = f.disk ? 1 : 0;
            Clt_DM1->B_N_code = f.diskCode;
            Clt_DM1->B_N_folder = f.diskFolder;
            // Cleared before the copy below is taken, so the test starts from the code on screen
            // and not from a token obtained with an earlier one.
            Clt_DM1->B_N_access_token.clear();
        }
    }
    // The worker gets its own copy of the values, taken here on the user-interface thread.
    auto values = std::make_shared<BakCfgFields>();
    // Has to follow the assignments above, or the worker would test the old values. Without a data
    // module the copy keeps its default values.
    if (Clt_DM1)
        *values = *Clt_DM1;
    QPointer<TFrm_Clt_BakCfg> self(this);
    RunWindowWorker(
        this, QStringLiteral("正在验证，请稍候......"),
        [kind, values] {
            if (kind == 0)
                return SendBakMail(*values, {}, 0);
            if (kind == 1)
                return UploadToFtp(*values, {}, 0);
            QStringList attachments;
            return UploadToNetdisk(*values, attachments, 0);
        },
        [self, kind, values](const QString &result) {
            // Comes before the check of self on purpose of order: the token belongs to the values
            // and not to the window, so it is handed over even when the dialog has been closed
            // during the test.
            if (kind == 2)
                KeepNetdiskToken(*values);
            if (!self)
                return;
            if (result.isEmpty())
                ShowInfo(QStringLiteral("验证成功！"));
            emit self->finishedWork();
        });
}

// Lets the user choose the local folder and refuses an empty or overlong choice; in both cases the
// old path stays in the field.
void TFrm_Clt_BakCfg::Edit_OldPathPropertiesButtonClick()
{
    const QString chosen = BakCfgFolderDialog
                               ? BakCfgFolderDialog(this, Edit_OldPath->text())
                               : QFileDialog::getExistingDirectory(this, QStringLiteral("请选择本地备份路径："),
                                                                   Edit_OldPath->text());
    // Cancelling the folder dialog also returns an empty text, so it leads to this message as
    // well.
    if (chosen.isEmpty()) {
        ShowInfo(QStringLiteral("本地备份路径不能为空，请重新选择！"));
        return;
    }
    // 500 characters are accepted, 501 are refused.
    if (chosen.size() > 500) {
        ShowInfo(QStringLiteral("本地备份路径太长，请重新选择！"));
        return;
    }
    // The field ends with one slash: D:/bak becomes D:/bak/, while a drive root such as D:/
    // already has it and is left alone.
    Edit_OldPath->setText(chosen.endsWith('/') ? chosen : chosen + '/');
    Edit_OldPath->end(false);
}

// Gives the field that Return moves to, or null when there is none. The chain is the order on
// screen, not the order of the member names: Edit6 at index 2 leads to Edit1 at index 3, and
// Edit14 leads to the save button.
QWidget *TFrm_Clt_BakCfg::nextInChain(QObject *o) const
{
    const QList<QWidget *> chain = {DateTimePicker1, Edit_OldPath, Edit6, Edit1,  Edit7,  Edit2,  Edit3,  Edit4,
                                    Edit5,           Edit8,        Edit9, Edit10, Edit11, Edit13, Edit14, BitBtn1};
    if (o == Edit12)
        return DateTimePicker1;
    // An object outside the chain, such as a help label, gives -1 and so null. The last entry
    // gives null too, because i + 1 would lie past the end.
    const int i = chain.indexOf(static_cast<QWidget *>(o));
    return i >= 0 && i + 1 < chain.size() ? chain[i + 1] : nullptr;
}

// Sees the events of the watched widgets before they do. Returning true ends an event here; the
// rest goes on to the base class.
bool TFrm_Clt_BakCfg::eventFilter(QObject *o, QEvent *e)
{
    // The field is tidied but the event is not consumed: the widget still needs FocusOut to finish
    // its own focus handling, such as hiding the caret.
    if (e->type() == QEvent::FocusOut) {
        if (o == Edit6)
            Edit6->setText(RetentionText(Edit6->text()));
        else if (o == Edit7)
            Edit7->setText(MailPortText(Edit7->text()));
        else if (o == Edit8)
            Edit8->setText(FtpPortText(Edit8->text()));
        else if (o == Edit12)
            Edit12->setText(IntervalText(Edit12->text()));
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QWidget *next = nextInChain(o)) {
                next->setFocus();
                // Consumed, because QDialog would otherwise answer Return by clicking its default
                // button while the user is only moving through the fields.
                return true;
            }
        }
    } else if (e->type() == QEvent::MouseButtonRelease) {
        // Each help mark opens its own page; the caption Label20 and the mark Label21 share one
        // target.
        if (o == Label19 || o == Label23) {
            ShellOpen(SiteUrl + (o == Label19 ? QStringLiteral("/unews/uqa/118.html") : QStringLiteral("/unews/uqa/199.html")));
            return true;
        }
        if (o == Label20 || o == Label21) {
            OpenNetdiskAuthorizePage();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
