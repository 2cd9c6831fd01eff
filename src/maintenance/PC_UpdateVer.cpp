/*
 * Runs the online upgrade dialog: the first show starts a version check on a worker, its result
 * fills the labels and notes, and the main button then either downloads the upgrader or checks
 * again. Workers hold a QPointer to the window and change it through callbacks on the UI thread,
 * so it may be destroyed while one runs. UpgradeCancelled and the cancel flag of the current
 * UpgraderDownload keep late steps from acting on a cancelled download. A completed download sets
 * DownloadFinished before accept(), for the code that showed the dialog.
 */
#include "PC_UpdateVer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <climits>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "notes_view.h"
#include "online_upgrade.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/worker.h"
#include "shell/brand_art.h"

namespace {
constexpr int kHeaderHeight = 80;
const QString kNewVersion = QStringLiteral("    发现新版本，请您及时升级......");
}

TFrm_PC_UpdateVer::TFrm_PC_UpdateVer(QWidget *owner) : QDialog(owner)
{
    // closeEvent refuses to close while this is false, so it starts true and turns false when a
    // download begins.
    UpgradeCancelled = true;
    ApplyUpgradeSite();
    setObjectName(QStringLiteral("Frm_PC_UpdateVer"));
    setWindowTitle(QStringLiteral("在线升级"));
    // Fixed single border without border icons: the buttons are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(394, 481);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 12);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("Panel1"));
    header->setFixedHeight(kHeaderHeight);
    auto *hl = new QHBoxLayout(header);
    // The left margin of 72 keeps the text clear of the icon, which paintEvent draws from x 20 to
    // 60.
    hl->setContentsMargins(72, 0, 16, 0);
    LB_Msg = new QLabel(kNewVersion, header);
    LB_Msg->setObjectName(QStringLiteral("LB_Msg"));
    LB_Msg->setStyleSheet(QStringLiteral("color: white; font-size: 11pt; font-weight: bold; background: transparent;"));
    hl->addWidget(LB_Msg, 1);
    root->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 12, 18, 0);
    body->setSpacing(8);
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(QStringLiteral("color: #1f2933;"));
        return l;
    };
    LB_OldVer = label("LB_OldVer", QStringLiteral("当前版本："));
    LB_NewVer = label("LB_NewVer", QStringLiteral("最新版本："));
    body->addWidget(LB_OldVer);
    body->addWidget(LB_NewVer);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *info = new QLabel(this);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    titleRow->addWidget(info);
    LB_Title = label("LB_Title", QStringLiteral("升级内容："));
    // Their width is the window's, whatever the server's title makes them say.
    for (QLabel *l : {LB_NewVer, LB_Title})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A new style sheet replaces the one label() set, so the colour has to be repeated beside the
    // bold weight.
    LB_Title->setStyleSheet(QStringLiteral("color: #1f2933; font-weight: bold;"));
    titleRow->addWidget(LB_Title, 1);
    body->addLayout(titleRow);
    LB_Content = NewNotesView(this);
    LB_Content->setObjectName(QStringLiteral("LB_Content"));
    LB_Content->setStyleSheet(QStringLiteral("QTextBrowser { border: 1px solid #c9d4e2; background: #fbfcfe; }"));
    body->addWidget(LB_Content, 1);

    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    PB_Progress = new QProgressBar(this);
    PB_Progress->setObjectName(QStringLiteral("PB_Progress"));
    PB_Progress->setTextVisible(false);
    PB_Progress->setFixedHeight(14);
    PB_Progress->hide();
    LB_Progress = label("LB_Progress", QString());
    LB_Progress->setMinimumWidth(150);
    LB_Progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LB_Progress->hide();
    progressRow->addWidget(PB_Progress, 1);
    progressRow->addWidget(LB_Progress);
    body->addLayout(progressRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("立即升级(&U)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setMinimumSize(104, 30);
        // Without this QDialog would let Enter press one of the buttons, and so start a download
        // or cancel unasked.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    body->addLayout(buttons);
    root->addLayout(body, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::BitBtn2Click);
}

TFrm_PC_UpdateVer::~TFrm_PC_UpdateVer() = default;

// Paints the header band on the dialog itself; the header widget and its transparent label lie
// over it and let it show through. With the fixed width of 394 the emblem spans x 332 to 380.
void TFrm_PC_UpdateVer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect header(0, 0, width(), kHeaderHeight);
    QLinearGradient g(header.topLeft(), header.topRight());
    g.setColorAt(0, QColor(0x2f, 0x6c, 0xb8));
    g.setColorAt(1, QColor(0x4a, 0x90, 0xd9));
    p.fillRect(header, g);
    p.setRenderHint(QPainter::Antialiasing);
    QIcon(QStringLiteral(":/shell/update.svg")).paint(&p, QRect(20, 20, 40, 40));
    DrawEmblem(p, QRectF(width() - 62, 16, 48, 48));
}

void TFrm_PC_UpdateVer::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Later shows keep the result already on screen; a new check then comes from the button.
    if (!checkedOnce_) {
        checkedOnce_ = true;
        StartCheck();
    }
}

void TFrm_PC_UpdateVer::StartCheck()
{
    const QString url = VersionFileUrl; // read here, not on the worker
    // Shared between the worker and the closing callback, so it outlives both this call and the
    // window. Its 0 counts as a failed check in ShowCheckResult.
    auto result = std::make_shared<int>(0);
    QPointer<TFrm_PC_UpdateVer> self(this);
    RunWindowWorker(
        this, QStringLiteral("正在检测新版本，请稍候......"),
        [url, result] {
            *result = 0;
            *result = CheckNewVersion(url);
            return QString();
        },
        [self, result](const QString &) {
            if (!self)
                return;
            self->CheckResult = *result;
            self->ShowCheckResult();
        });
}

namespace {
// A text the server chose, shown as far as it fits the label's one line in this fixed-size
// window (a long one would push the window's parts out of place), the whole of it as the tip.
void setFitting(QLabel *label, const QString &text)
{
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
    label->setText(shown);
    // The tip is cleared when the text fits, or a repeated check could leave the tip of an
    // earlier, longer title.
    label->setToolTip(shown == text ? QString() : text);
}
} // namespace

// Turns CheckResult into the window's state: 2 offers the download, 1 says the program is up to
// date and disables the button, and any other value shows the failure and offers another check.
void TFrm_PC_UpdateVer::ShowCheckResult()
{
    const QString v = QStringLiteral("V") + VersionText(SoftVersion);
    const QString b = QString::number(BuildNo);
    LB_OldVer->setText(QStringLiteral("当前版本：") + v + QStringLiteral("(Build") + b + QStringLiteral(")"));
    if (CheckResult == 1 || CheckResult == 2) {
        setFitting(LB_NewVer, QStringLiteral("最新版本：") + v + QStringLiteral("(Build") + LatestTitle + QStringLiteral(")"));
        setFitting(LB_Title, LatestTitle + QStringLiteral("升级内容："));
        SetNotesText(LB_Content, LatestContent);
        LB_Msg->setText(CheckResult == 2 ? kNewVersion : QStringLiteral("    当前已经是最新版本！"));
        BitBtn1->setText(QStringLiteral("立即升级(&U)"));
        BitBtn1->setEnabled(CheckResult == 2);
    } else {
        LB_NewVer->setText(QStringLiteral("最新版本：") + QStringLiteral("未知"));
        LB_Title->setText(b + QStringLiteral("升级内容："));
        // The notes' place says why: which server, and what it lacked.
        SetNotesText(LB_Content, LatestCheckFailure.isEmpty() ? QStringLiteral("未知")
                                                              : QStringLiteral("未知\n\n") + LatestCheckFailure + QStringLiteral("。"));
        LB_Msg->setText(QStringLiteral("    网络错误或更新文件不存在！"));
        // The button stays enabled here because BitBtn1Click starts a new check for any result
        // other than 2.
        BitBtn1->setText(QStringLiteral("立即检测(&U)"));
        BitBtn1->setEnabled(true);
    }
    // Runs after both branches, since the marks are positions in the text that was just set.
    for (const auto &m : UpgradeNotesMarks(LB_Content->toPlainText()))
        MarkNotes(LB_Content, m.first, m.second, QColor(), true);
    QTextCursor c = LB_Content->textCursor();
    c.movePosition(QTextCursor::Start);
    LB_Content->setTextCursor(c);
    emit checkShown();
}

void TFrm_PC_UpdateVer::BitBtn1Click()
{
    if (CheckResult == 2)
        StartDownload();
    else
        StartCheck();
}

// Cancels whatever runs and closes the dialog. The flag is set first, so a FinishDownload that
// comes later returns without accepting.
void TFrm_PC_UpdateVer::BitBtn2Click()
{
    UpgradeCancelled = true;
    // Null until the first download starts.
    if (download_)
        download_->Cancel(UpgraderPath);
    // The qualified call is needed: this class's own reject() comes back here and would recurse
    // without end.
    QDialog::reject();
}

// QDialog turns Escape into reject(), so that key cancels a running download just as the button
// does.
void TFrm_PC_UpdateVer::reject() { BitBtn2Click(); }

void TFrm_PC_UpdateVer::closeEvent(QCloseEvent *e)
{
    // Alt+F4 while a download runs: only 取消 stops it.
    if (!UpgradeCancelled) {
        e->ignore();
        return;
    }
    BitBtn2Click();
    e->accept();
}

// Starts one download attempt on a worker. Begin, progress and end steps are each posted to the UI
// thread and test `self` there, because the window can go between posting and running.
void TFrm_PC_UpdateVer::StartDownload()
{
    DownloadStartTick.start();
    UpgradeCancelled = false;
    DownloadFinished = false;
    // A fresh state for each attempt, so a cancel flag from an earlier one can't stop this one.
    // The worker's own shared copy keeps it alive if the window is destroyed.
    download_ = std::make_shared<UpgraderDownload>();
    // Everything the worker needs is taken here; it touches the window only through `self`.
    const QString url = UpgraderUrl, path = UpgraderPath, sha = LatestUpgraderSha256;
    const qint64 size = LatestUpgraderSize;
    const auto state = download_;
    const QPointer<TFrm_PC_UpdateVer> self(this);
    runWorker([url, path, sha, size, state, self] {
        runOnUi([self] {
            if (self)
                self->DownloadStepBegin();
        });
        QElapsedTimer sinceShown;
        sinceShown.start();
        bool shownOnce = false;
        const QString result = DownloadUpgrader(url, path, size, sha, *state, [&](qint64 length, qint64 read) {
            // Every block would flood the window; a step per 50 ms and the last one suffice.
            if (state->cancel || (shownOnce && sinceShown.elapsed() < 50 && read != length))
                return;
            shownOnce = true;
            sinceShown.restart();
            runOnUi([self, state, length, read] {
                // Cancel is tested again here because a step may already be queued when the
                // operator cancels.
                if (self && !state->cancel)
                    self->ShowDownloadProgress(length, read);
            });
        });
        // Its message would open above the lock: it waits for it to be lifted.
        runOnUiWhenUncovered(self, [self, state, result] {
            // A cancelled download ends silently: no message and no downloadEnded.
            if (!self || state->cancel)
                return;
            self->DownloadStepEnd();
            // An empty result means success; other text is the reason for failure, shown unless it
            // is the cancellation text.
            if (!result.isEmpty() && result != DownloadCancelledText)
                ShowInfo(result);
            else if (result.isEmpty())
                self->FinishDownload();
            // Tested again because the window may have been destroyed while the message was open.
            if (self)
                emit self->downloadEnded();
        });
    });
}

void TFrm_PC_UpdateVer::DownloadStepBegin()
{
    LB_Progress->clear();
    LB_Progress->show();
    // Also ends the moving bar that an earlier download of unknown length may have left with its
    // range of 0 to 0.
    PB_Progress->setRange(0, 100);
    PB_Progress->setValue(0);
    PB_Progress->show();
    BitBtn1->setEnabled(false);
    BitBtn1->setText(QStringLiteral("正在下载(&U)"));
}

void TFrm_PC_UpdateVer::DownloadStepEnd()
{
    LB_Progress->clear();
    LB_Progress->hide();
    PB_Progress->hide();
    BitBtn1->setText(QStringLiteral("开始升级(&U)"));
}

// Updates the text and the bar from byte counts; the speed of the transfer can be told from the
// time since DownloadStartTick was started.
void TFrm_PC_UpdateVer::ShowDownloadProgress(qint64 contentLength, qint64 readCount)
{
    LB_Progress->setText(DownloadProgressText(contentLength, readCount, DownloadStartTick.elapsed()));
    if (contentLength <= 0) {
        PB_Progress->setRange(0, 0); // length unknown: a moving bar
        return;
    }
    // The bar counts in int: large files count in KiB.
    const int shift = contentLength > INT_MAX ? 10 : 0;
    // For 3 GiB, 3221225472 bytes exceed INT_MAX, so the range becomes 3145728. Both values take
    // the same shift, which keeps the proportion.
    PB_Progress->setRange(0, int(contentLength >> shift));
    // Capped at the announced length, so a longer body can't push the value past the bar's range.
    PB_Progress->setValue(int(qMin(readCount, contentLength) >> shift));
}

void TFrm_PC_UpdateVer::FinishDownload()
{
    if (UpgradeCancelled)
        return;
    // Set before accept(), since accept() ends a modal exec() and the caller may read the flag at
    // once.
    DownloadFinished = true;
    accept();
}
