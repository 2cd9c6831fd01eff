/*
 * Decides what a wait box shows from two things: its own waitText_ and the latest entry in a list
 * of reasons that the boxes share. SetWaitText changes the one and SetWaitReason the other, and
 * both end in ShowReason, which updates the label and, for a ShowsOnReason box, its visibility.
 * The show and hide events keep the wait cursor in step. SetWaitReason alone may be called off the
 * user-interface thread.
 */
#include "WaitLoading1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>

#include "platform/ui/busy_indicator.h"
#include "platform/worker/window_cover.h"

TFrm_WaitLoading1 *Frm_WaitLoading1 = nullptr;
TFrm_WaitLoading1 *LocalWaitForm = nullptr;

namespace {

// The reasons of the waits that stand, the latest last, by waiting thread. User-interface thread.
QList<QPair<Qt::HANDLE, QString>> &standingReasons()
{
    // No lock guards the list, because SetWaitReason has it changed on the application's thread
    // only, wherever the call came from.
    static QList<QPair<Qt::HANDLE, QString>> reasons;
    return reasons;
}

} // namespace

QString StandingWaitReason()
{
    const auto &reasons = standingReasons();
    return reasons.isEmpty() ? QString() : reasons.constLast().second;
}

// If thread A sets "x" and then B sets "y", boxes show "y"; once B sets an empty reason, "x" is
// shown again.
void SetWaitReason(const QString &reason)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The thread is noted now, not inside the lambda: a queued call runs on the application's
    // thread and would file the reason under the wrong one.
    auto set = [reason, thread = QThread::currentThreadId()] {
        auto &reasons = standingReasons();
        // Removing the old entry first keeps one reason per thread and puts a renewed one last, as
        // the latest.
        reasons.removeIf([thread](const QPair<Qt::HANDLE, QString> &r) { return r.first == thread; });
        if (!reason.isEmpty())
            reasons.append({thread, reason});
        // Hidden boxes are visited too, so their labels are right when they are shown later.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TFrm_WaitLoading1 *>(w))
                box->ShowReason();
    };
    // On the application's own thread the change is made at once, since that thread may be about
    // to block and would not get to a queued call.
    if (QThread::currentThread() == app->thread())
        set();
    else
        QMetaObject::invokeMethod(app, set, Qt::QueuedConnection);
}

void TFrm_WaitLoading1::SetWaitText(const QString &text)
{
    waitText_ = text;
    ShowReason();
}

bool TFrm_WaitLoading1::InUse() const
{
    return !waitText_.isEmpty() && (!ShowsOnReason || !StandingWaitReason().isEmpty());
}

void TFrm_WaitLoading1::ShowReason()
{
    if (waitText_.isEmpty())
        return; // not in use: hidden, and its label empty
    const QString reason = StandingWaitReason();
    const QString text = reason.isEmpty() ? waitText_ : reason;
    // An unchanged text causes no repaint. A changed one is painted immediately, as the event loop
    // may not run while the work goes on.
    if (LB_Content->text() != text) {
        LB_Content->setText(text);
        if (isVisible())
            repaint();
    }
    // Other boxes have only their label kept up here; showing and hiding them is left to their
    // users.
    if (!ShowsOnReason)
        return;
    // Always on top: never over a cover (the lock).
    if (!reason.isEmpty() && !isVisible() && !IsWindowCoverUp()) {
        show();
        repaint();
    } else if (reason.isEmpty() && isVisible()) {
        hide();
    }
}

namespace {
const QColor kBoxColour(78, 124, 181);
constexpr int kRadius = 10;
}

TFrm_WaitLoading1::TFrm_WaitLoading1(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Frm_WaitLoading1"));
    setFixedSize(450, 180);
    setWindowOpacity(234.0 / 255.0);
    // Keeps the keyboard focus in the window the user was in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);

    // One row in the proportions 25 : 28 + 28 + 19; the label spans the last three cells.
    auto *grid = new QHBoxLayout(this);
    grid->setContentsMargins(8, 8, 16, 8);
    grid->setSpacing(8);

    ActivityIndicator1 = new ui::BusyIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->setColor(Qt::white);
    ActivityIndicator1->setIndicatorSize(48);
    auto *cell = new QWidget(this);
    auto *cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->addWidget(ActivityIndicator1, 0, Qt::AlignCenter);
    // Ignored size hints leave the widths to the stretch factors alone: of 450 pixels, 32 go to
    // margins and spacing, and the remaining 418 split 25 to 75, about 104 and 314.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    grid->addWidget(cell, 25);

    LB_Content = new QLabel(QStringLiteral("正在加载数据，请稍候......"), this);
    LB_Content->setObjectName(QStringLiteral("LB_Content"));
    LB_Content->setWordWrap(true);
    LB_Content->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A reason or text containing < must not be read as markup.
    LB_Content->setTextFormat(Qt::PlainText);
    // Long texts wrap and are clipped inside the label; they never grow the box.
    LB_Content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QFont f = LB_Content->font();
    f.setPixelSize(16);
    f.setBold(true);
    LB_Content->setFont(f);
    LB_Content->setStyleSheet(QStringLiteral("QLabel#LB_Content { color: white; background: transparent; }"));
    grid->addWidget(LB_Content, 75);

    StartAnimation();
}

TFrm_WaitLoading1::~TFrm_WaitLoading1()
{
    // When QWidget's destructor hides a visible box, hideEvent of this class can no longer be
    // reached, so the cursor is given back here.
    if (cursorPushed_)
        QApplication::restoreOverrideCursor();
    // The shared references never outlive the box they name.
    if (Frm_WaitLoading1 == this)
        Frm_WaitLoading1 = nullptr;
    if (LocalWaitForm == this)
        LocalWaitForm = nullptr;
}

void TFrm_WaitLoading1::StartAnimation() { ActivityIndicator1->start(); }

void TFrm_WaitLoading1::StopAnimation()
{
    // With no text ShowReason returns at once, so a later reason does not write into the emptied
    // label.
    waitText_.clear();
    LB_Content->clear();
    ActivityIndicator1->stop();
}

bool TFrm_WaitLoading1::isAnimating() const { return ActivityIndicator1->isAnimating(); }

void TFrm_WaitLoading1::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards puts the middle of the one-pixel outline on the middle of the edge
    // pixels, so it is drawn sharp and not cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, kBoxColour.lighter(112));
    g.setColorAt(1, kBoxColour);
    p.fillPath(path, g);
    p.setPen(QPen(kBoxColour.darker(125), 1));
    p.drawPath(path);
}

void TFrm_WaitLoading1::resizeEvent(QResizeEvent *)
{
    // Without a compositor the window stays rectangular; the mask rounds its corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TFrm_WaitLoading1::showEvent(QShowEvent *)
{
    centreOnScreen();
    // Override cursors form a stack and a show event can come more than once; the flag makes sure
    // that each push has one matching restore.
    if (!cursorPushed_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorPushed_ = true;
    }
}

void TFrm_WaitLoading1::hideEvent(QHideEvent *)
{
    if (cursorPushed_) {
        QApplication::restoreOverrideCursor();
        cursorPushed_ = false;
    }
}

void TFrm_WaitLoading1::closeEvent(QCloseEvent *e)
{
    // No close control; a close request (Alt+F4) must not free or hide a box still in use.
    e->ignore();
}

void TFrm_WaitLoading1::centreOnScreen()
{
    QScreen *screen = nullptr;
    // The box does not take activation, so the active window is normally the one being worked in.
    // With none active the primary screen serves.
    if (QWidget *w = QApplication::activeWindow(); w && w != this)
        screen = w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}
