/*
 * Runs the frameless login dialog, which also serves for changing the operator and as the screen
 * lock, told apart by mode. ShowLoginDialog sets the mode after construction, so whatever depends
 * on it waits for the first showEvent, which either prepares the lock or starts LoginLoader to
 * fill in a remembered login. The login button leads through BitBtn1Click to LoginWorker, which
 * checks the password on a worker thread and returns to the user-interface thread to apply the
 * values and close. Cancelling in any form goes through BitBtn2Click. The outcome is left in the
 * global LoginOk.
 */
#include "Clt_LoginUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "brand_art.h"
#include "core/WaitLoading1.h"
#include "core/globals.h"
#include "core/pickers/AA_TwoQuery.h"
#include "core/info_box.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "login_logic.h"
#include "maintenance/schema_upgrade.h"
#include "platform/ui/app_look.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/worker.h"
#include "window_registry.h"

namespace {
// Divides the window between the painted banner and the panel of fields: 680 - 388 leaves the
// panel 292, and its side margins of 36 leave the fields 220.
constexpr int kBannerWidth = 388;
const char *const kNoticeShort = "本软件仅限授权单位使用";
const char *const kNoticeLong =
    "本软件受著作权法保护，仅限获得授权的单位在其内部使用。\r\n未经许可，不得复制、修改、出租或转售本软件及其任何部分。";
} // namespace

// With LoginStandalone set the parent is dropped and the dialog becomes a window of its own. The
// mode given to ShowLoginDialog is not known here yet, so nothing in the constructor may depend on
// it.
TFrm_Clt_LoginUser::TFrm_Clt_LoginUser(QWidget *parent)
    : QDialog(LoginStandalone ? nullptr : parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    // Cleared before anything can be clicked, so a dialog that ends by cancelling reports false;
    // only a passed check in LoginWorker sets it again.
    LoginOk = false;
    setObjectName(QStringLiteral("Frm_Clt_LoginUser"));
    setWindowTitle(QStringLiteral("系统登陆"));
    setFixedSize(680, 518);
    setModal(true);

    LB_Ver = new QLabel(this);
    LB_Ver->setObjectName(QStringLiteral("LB_Ver"));
    LB_Ver->setStyleSheet(QStringLiteral("color: rgba(255,255,255,210); font-size: 9pt;"));
    LB_Ver->setGeometry(18, 12, kBannerWidth - 30, 20);
    LB_Ver->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
    LB_Ver->installEventFilter(this);

    auto *closeX = new QPushButton(QStringLiteral("✕"), this);
    closeX->setObjectName(QStringLiteral("LoginCloseButton"));
    closeX->setFlat(true);
    // Keeps the keyboard focus on the fields and the two buttons below; the cross is for the mouse
    // only.
    closeX->setFocusPolicy(Qt::NoFocus);
    closeX->setCursor(Qt::PointingHandCursor);
    closeX->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; color: #8a97a8; font-size: 13pt; padding: 0; min-height: 0; }"
        "QPushButton:hover { color: #ffffff; background: #e25c4b; }"));
    closeX->setGeometry(width() - 40, 0, 40, 32);
    connect(closeX, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::BitBtn2Click);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("GridPanel1"));
    panel->setGeometry(kBannerWidth, 0, width() - kBannerWidth, height());
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(36, 56, 36, 18);
    lay->setSpacing(0);

    auto *emblem = new QLabel(panel);
    emblem->setObjectName(QStringLiteral("Image2"));
    // Twice the pixels at a device pixel ratio of 2: 112 x 112 stored, 56 x 56 in drawing units,
    // which is why the emblem is drawn into a 56 square. It stays sharp on a dense screen.
    QPixmap em(56 * 2, 56 * 2);
    em.setDevicePixelRatio(2);
    // A new QPixmap holds undefined pixels, so it must be cleared before the emblem is drawn over
    // it.
    em.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that it has finished with the pixmap before
        // the label takes it.
        QPainter ep(&em);
        DrawEmblem(ep, QRectF(0, 0, 56, 56));
    }
    emblem->setPixmap(em);
    emblem->setFixedSize(56, 56);
    lay->addWidget(emblem, 0, Qt::AlignLeft);
    lay->addSpacing(14);
    auto *welcome = new QLabel(QStringLiteral("欢迎登陆"), panel);
    welcome->setObjectName(QStringLiteral("LB_Welcome"));
    welcome->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold; color: #1f2933;"));
    lay->addWidget(welcome);
    auto *hint = new QLabel(QStringLiteral("请选择操作员并输入密码"), panel);
    hint->setObjectName(QStringLiteral("LB_Hint"));
    hint->setStyleSheet(QStringLiteral("color: #7b8794;"));
    lay->addWidget(hint);
    lay->addSpacing(26);

    const QString fieldStyle = QStringLiteral("min-height: 26px; font-size: 11pt;");
    auto *Label1 = new QLabel(QStringLiteral("操作员："), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #52606d;"));
    lay->addWidget(Label1);
    lay->addSpacing(4);
    Box_LoginUser = new ui::PopupEdit(panel);
    Box_LoginUser->setObjectName(QStringLiteral("Box_LoginUser"));
    // The name cannot be typed: it comes from the picker, from the remembered login or, in the
    // lock, from CurUserName.
    Box_LoginUser->setReadOnly(true);
    Box_LoginUser->setPlaceholderText(QStringLiteral("请选择操作员"));
    PL_TwoQuery = new ui::PopupHost(this);
    PL_TwoQuery->setObjectName(QStringLiteral("PL_TwoQuery"));
    PL_TwoQuery->setPopupWidth(300);
    PL_TwoQuery->setPopupHeight(260);
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery;
    Frm_AA_TwoQuery1->setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
    PL_TwoQuery->setContent(Frm_AA_TwoQuery1);
    Box_LoginUser->setPopupHost(PL_TwoQuery);
    // The picker is set up when the popup is about to open, with the staff rows whose loginflag is
    // 1.
    connect(Box_LoginUser, &ui::PopupEdit::initPopup, this, [this] {
        ShowTwoQuery(Frm_AA_TwoQuery1, 0, nullptr, nullptr, QString(), PL_TwoQuery, Box_LoginUser, nullptr, nullptr,
                     nullptr, nullptr, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                     QStringLiteral("staffid,tablecode,name,namecode,department_name,gly_flag"), QStringLiteral("staffid"),
                     QStringLiteral("loginflag=1 and 9=9"));
    });
    Box_LoginUser->setStyleSheet(fieldStyle + QStringLiteral("font-weight: bold;"));
    // Lets eventFilter take Enter and Down before the edit handles them.
    Box_LoginUser->installEventFilter(this);
    lay->addWidget(Box_LoginUser);
    lay->addSpacing(14);
    auto *Label2 = new QLabel(QStringLiteral("密   码："), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: #52606d;"));
    lay->addWidget(Label2);
    lay->addSpacing(4);
    MaskEdit1 = new QLineEdit(panel);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setPlaceholderText(QStringLiteral("请输入密码"));
    MaskEdit1->setStyleSheet(fieldStyle);
    MaskEdit1->setMaxLength(50);
    lay->addWidget(MaskEdit1);
    lay->addSpacing(10);

    auto *optRow = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), panel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    optRow->addWidget(CheckBox1);
    optRow->addStretch(1);
    LB_UseDoc = new QLabel(QStringLiteral("<a href=\"doc\" style=\"color:#2f6cb8;text-decoration:none;\">使用说明</a>"), panel);
    LB_UseDoc->setObjectName(QStringLiteral("LB_UseDoc"));
    LB_UseDoc->setToolTip(QStringLiteral("点击查看软件使用说明"));
    // The link shows only if one of the two manual files lies in AppPath. This is looked up once,
    // while the dialog is built.
    LB_UseDoc->setVisible(QFile::exists(AppPath + QStringLiteral("/使用说明.CHM"))
                          || QFile::exists(AppPath + QStringLiteral("/使用说明.doc")));
    connect(LB_UseDoc, &QLabel::linkActivated, this, [] { OpenManual(); });
    optRow->addWidget(LB_UseDoc);
    lay->addLayout(optRow);
    lay->addSpacing(22);

    auto *btnRow = new QHBoxLayout;
    btnRow->setSpacing(12);
    BitBtn1 = new QPushButton(QStringLiteral("登陆(&O)"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn1->setMinimumHeight(36);
    BitBtn1->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-size: 11pt; font-weight: bold; border: 1px solid #245a9e; border-radius: 4px;"
        " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3b7fd1, stop:1 #2f6cb8); }"
        "QPushButton:hover { background: #3f86db; } QPushButton:pressed { background: #245a9e; }"
        "QPushButton:focus { border: 1px solid #163f73; }"));
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), panel);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setMinimumHeight(36);
    // An auto-default button becomes the dialog's default while it has the focus; without this
    // line Cancel would take that role from BitBtn1.
    BitBtn2->setAutoDefault(false);
    btnRow->addWidget(BitBtn1, 3);
    btnRow->addWidget(BitBtn2, 2);
    lay->addLayout(btnRow);
    lay->addStretch(1);

    auto *linkRow = new QHBoxLayout;
    LB_OfficialURL = new QLabel(panel);
    LB_OfficialURL->setObjectName(QStringLiteral("LB_OfficialURL"));
    // The href is only a marker that makes the text clickable. The label does not open links
    // itself, so a click emits linkActivated, and the handler opens SiteUrl.
    LB_OfficialURL->setText(QStringLiteral("<a href=\"site\" style=\"color:#2f6cb8;text-decoration:none;\">%1</a>")
                                .arg(SiteUrl.toHtmlEscaped()));
    LB_OfficialURL->setToolTip(QStringLiteral("点击打开官方网站"));
    connect(LB_OfficialURL, &QLabel::linkActivated, this, [] { ShellOpen(SiteUrl, QStringLiteral("官方网站")); });
    LB_Notice = new QLabel(QStringLiteral("<a href=\"n\" style=\"color:#7b8794;text-decoration:none;\">%1</a>")
                               .arg(QString::fromUtf8(kNoticeShort)),
                           panel);
    LB_Notice->setObjectName(QStringLiteral("LB_Notice"));
    connect(LB_Notice, &QLabel::linkActivated, this, [this] { ShowInfo(QString::fromUtf8(kNoticeLong), this); });
    linkRow->addWidget(LB_OfficialURL);
    linkRow->addStretch(1);
    lay->addLayout(linkRow);
    lay->addSpacing(2);
    lay->addWidget(LB_Notice);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_LoginUser::BitBtn2Click);
    connect(MaskEdit1, &QLineEdit::returnPressed, this, &TFrm_Clt_LoginUser::BitBtn1Click);

    // primaryScreen() is null when no screen is attached; the dialog then keeps its default
    // position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// The flag counts for one dialog only: once this one is gone, the next is created with its parent
// again.
TFrm_Clt_LoginUser::~TFrm_Clt_LoginUser() { LoginStandalone = false; }

void TFrm_Clt_LoginUser::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    DrawBrandBanner(p, QRect(0, 0, kBannerWidth, height()), true);
    p.setPen(QColor(255, 255, 255, 170));
    QFont f = font();
    f.setPointSizeF(8.5);
    p.setFont(f);
    p.drawText(QRect(18, height() - 34, kBannerWidth - 36, 20), Qt::AlignLeft | Qt::AlignVCenter, CopyrightText);
    p.setPen(QColor(0xc5, 0xcf, 0xdb));
    // drawRect reaches one pixel past the given width and height, so without the -1 the right and
    // bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFrm_Clt_LoginUser::mousePressEvent(QMouseEvent *e)
{
    // The whole window, pictures and labels drag it: it has no title bar.
    if (e->button() == Qt::LeftButton) {
        // Where the platform can move the window itself, it takes over the drag and no offset is
        // needed. Otherwise the offset stored below lets mouseMoveEvent do the moving.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        // The distance from the window's corner to the cursor, which stays the same during the
        // drag. Pressed at (500,300) with the window at (400,200) it is (100,100); a cursor at
        // (520,310) then puts the corner at (420,210).
        dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(e);
}

void TFrm_Clt_LoginUser::mouseMoveEvent(QMouseEvent *e)
{
    // A move event reports the held buttons in buttons(), while its button() is always NoButton. A
    // null offset means that no drag of our own has begun.
    if ((e->buttons() & Qt::LeftButton) && !dragOffset_.isNull())
        move(e->globalPosition().toPoint() - dragOffset_);
    QDialog::mouseMoveEvent(e);
}

// Handles the click on the version label and the keys of the operator box. Returning true ends the
// event here; everything else goes on to its widget.
bool TFrm_Clt_LoginUser::eventFilter(QObject *o, QEvent *e)
{
    if (o == LB_Ver && e->type() == QEvent::MouseButtonRelease) {
        ShowInfo(LB_Ver->text(), this);
        return true;
    }
    if (o == Box_LoginUser && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter moves on to the password; passed on, it could reach the dialog and press the
        // default button before a password is typed.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            MaskEdit1->setFocus();
            return true;
        }
        if (k->key() == Qt::Key_Down && k->modifiers() == Qt::NoModifier) {
            Box_LoginUser->showPopup();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Does the work that needs the mode, on the first showing only. A later show event must not start
// the loader again or overwrite what has been typed.
void TFrm_Clt_LoginUser::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    LB_Ver->setText(VersionLine());
    // The lock accepts only the current operator: the name is filled in and the box disabled. It
    // returns before LoginLoader, so a remembered password is never filled in here, which would
    // let anyone unlock with one click.
    if (mode == 3) {
        setWindowTitle(QStringLiteral("离开锁定"));
        if (auto *w = findChild<QLabel *>(QStringLiteral("LB_Welcome")))
            w->setText(QStringLiteral("系统已锁定"));
        if (auto *h = findChild<QLabel *>(QStringLiteral("LB_Hint")))
            h->setText(QStringLiteral("请输入当前操作员的密码解锁"));
        Box_LoginUser->setText(CurUserName);
        Box_LoginUser->setEnabled(false);
        CheckBox1->setEnabled(false);
        MaskEdit1->setFocus();
        raise(); // above a preview or message that was open when the lock came
        activateWindow();
        return;
    }
    LoginLoader();
}

// Puts the wait display up or takes it down; must run on the user-interface thread. The focus
// value counts only when hiding: 2 chooses a widget, other values pass a null target.
void TFrm_Clt_LoginUser::WaitStep(bool show, const QString &text, int focus)
{
    if (show) {
        ShowWaitStep(this, text, true);
        return;
    }
    QWidget *target = nullptr;
    // With a remembered login filled in, the login button is next; without one the operator has to
    // be picked first.
    if (focus == 2)
        target = rememberedName_.isEmpty() ? static_cast<QWidget *>(Box_LoginUser) : static_cast<QWidget *>(BitBtn1);
    HideWaitStep(this, target);
}

void TFrm_Clt_LoginUser::LoginLoader()
{
    // The worker reads into its own table and touches the dialog only on the user-interface
    // thread while it lives: the dialog may be closed and freed before the worker's first step.
    QPointer<TFrm_Clt_LoginUser> self(this);
    const int m = mode;
    runWorker([self, m] {
        if (!self)
            return;
        try {
            // Only mode 1 upgrades the data, and it does so before the remembered login is read,
            // so that the read meets the upgraded tables.
            if (m == 1) {
                runOnUi(self, [&] { self->WaitStep(true, QStringLiteral("正在升级数据，请稍候......"), 0); });
                UpgradeSchema();
                runOnUi(self, [&] { self->WaitStep(false, QString(), 0); });
            }
            runOnUi(self, [&] { self->WaitStep(true, WaitTextLoading, 0); });
            db::MemTable remembered(QStringLiteral("FDM_Detail1"));
            const RememberedLogin r = ReadRememberedLogin(remembered);
            // These steps capture by reference, here r on the worker's stack, so they depend on
            // runOnUi returning only after the step has run.
            runOnUi(self, [&] {
                self->rememberedName_ = r.name;
                self->rememberedPwd_ = r.password;
                if (!r.name.isEmpty()) {
                    // A remembered operator who has since been barred still shows; the check refuses him.
                    self->Box_LoginUser->setText(r.name);
                    self->MaskEdit1->setText(r.password);
                    self->CheckBox1->setChecked(true);
                }
            });
        } catch (...) {
        }
        // Stands after the catch, so the wait display goes down after a failure too. The
        // remembered name is then still empty unless it had been read, and the focus goes to the
        // operator box.
        runOnUi(self, [&] { self->WaitStep(false, QString(), 2); });
    });
}

// Reached from the button and from Enter in the password field, which is why the disabled state is
// checked here. Only the name must be filled in; an empty password is left to CheckLogin to judge.
void TFrm_Clt_LoginUser::BitBtn1Click()
{
    if (!isEnabled())
        return;
    if (Box_LoginUser->text().isEmpty()) {
        ShowInfo(QStringLiteral("操作员不能为空，请重新选择！"), this);
        Box_LoginUser->setFocus();
        return;
    }
    LoginWorker();
}

// Reads the widgets into copies here, on the user-interface thread, because the worker must not
// touch them. The worker then checks the login, reads the operator's values and hands them back in
// one last step.
void TFrm_Clt_LoginUser::LoginWorker()
{
    QPointer<TFrm_Clt_LoginUser> self(this);
    const QString name = Box_LoginUser->text();
    const QString pwd = MaskEdit1->text();
    const bool remember = CheckBox1->isChecked();
    const int m = mode;
    runWorker([self, name, pwd, remember, m] {
        if (!self)
            return;
        runOnUi(self, [&] { self->WaitStep(true, QStringLiteral("正在登陆系统，请稍候......"), 0); });
        // The worker's own tables; the operator values are set on the user-interface thread,
        // where the rest of the program reads them.
        db::MemTable login(QStringLiteral("FDM_Login")), rights(QStringLiteral("FDM_RightDetail"));
        // An empty message means the login passed, and the login table is then used for the reads
        // below. Any other text is shown to the operator, and the dialog stays open for another
        // try.
        const QString msg = CheckLogin(login, name, pwd);
        if (!msg.isEmpty()) {
            // The lock's own message: a message from elsewhere waits for the lock to be lifted.
            runOnUi(self, [&] {
                self->WaitStep(false, QString(), 0);
                ShowInfo(msg, self);
            });
            return;
        }
        LoginValues values;
        try {
            values = ReadLoginValues(login, rights);
            // Unlocking (mode 3) leaves the remembered login as it was; its check box is disabled
            // there.
            if (m == 1 || m == 2)
                RememberLogin(login, remember, name, pwd);
        } catch (...) {
        }
        // The order matters: the operator values and LoginOk must be in place before accept(),
        // because that ends exec() and ShowLoginDialog then returns LoginOk to a caller that goes
        // on with those values.
        runOnUi(self, [&] {
            ApplyLoginValues(values);
            LoginOk = true;
            self->WaitStep(false, QString(), 0);
            self->accept();
        });
    });
}

// The single way out without logging in, shared by the Cancel button, the cross and reject(). It
// always asks first.
void TFrm_Clt_LoginUser::BitBtn2Click()
{
    if (!isEnabled())
        return;
    const QString question =
        mode == 2 ? QStringLiteral("是否确定取消更换操作员？") : QStringLiteral("是否确定退出系统？");
    if (!AskYesNo(question, this))
        return;
    // The lock does not close itself on cancel, as that would uncover the program without a
    // password. It only calls onExitChosen, if one was given, and stays up otherwise.
    if (mode == 3) {
        if (onExitChosen)
            onExitChosen(this);
        return;
    }
    // Called by its qualified name because the override of reject() leads back here and would ask
    // again without end.
    QDialog::reject();
}

// QDialog calls reject() for the Escape key and for a close request, so both meet the same
// question as Cancel and neither can slip past the lock.
void TFrm_Clt_LoginUser::reject() { BitBtn2Click(); }

// Shows the dialog and blocks until it closes; true means a login or unlock succeeded. Mode 1 also
// upgrades the data, mode 2 changes the operator, mode 3 is the lock. onExitChosen is used by the
// lock only.
bool ShowLoginDialog(int mode, QWidget *parent, std::function<void(QWidget *lock)> onExitChosen)
{
    TFrm_Clt_LoginUser dlg(parent);
    dlg.mode = mode;
    dlg.onExitChosen = std::move(onExitChosen);
    // Stays empty except for the lock, so modes 1 and 2 hold nothing back.
    std::optional<WindowCover> cover;
    // The lock may come while a work keeps the main window disabled, which disables its
    // dialogs too: the lock itself must stay usable.
    if (mode == 3) {
        dlg.setEnabled(true);
        StandAboveCovers(&dlg); // its own steps never wait for the lock it is
        // The lock stands above every window: what a finishing work would open meanwhile waits
        // until it is lifted, and the wait boxes go under it for as long. Lifted as the dialog
        // closes, not as exec() returns: a step waiting inside the dialog's loop holds exec().
        cover.emplace();
        HideWaitBoxesUnderCover();
        QObject::connect(&dlg, &QDialog::finished, &dlg, [&cover] { cover->lift(); });
    }
    dlg.exec();
    return LoginOk;
}
