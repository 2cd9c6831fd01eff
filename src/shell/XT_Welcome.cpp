#include "XT_Welcome.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "core/date_presets.h"
#include "core/globals.h"
#include "core/money.h"
#include "core/grid/grid_helpers.h"
#include "core/load_dataset.h"
#include "core/rights.h"
#include "core/window_helpers.h"
#include "platform/files/export_sheet.h"
#include "platform/files/folder_access.h"
#include "platform/ui/busy_indicator.h"
#include "platform/worker/worker.h"

namespace {

QString pageTemplate()
{
    QFile f(QStringLiteral(":/shell/navigator_template.html"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Every link of the flow chart, in the order they are tested.
const char *const kCommandLinks[] = {"ShowForm_CSML",  "ShowForm_RKKD",    "ShowForm_RKCX",  "ShowForm_GCML",  "ShowForm_SHKD",
                                     "ShowForm_RKMXTJ", "ShowForm_PLDRSHD", "ShowForm_SHCX",  "ShowForm_CKMXTJ", "ShowForm_SHMXTJ",
                                     "ShowForm_XTSZ",  "ShowForm_WDSZ",    "ShowForm_DYPZ"};

} // namespace

TFrm_XT_Welcome::TFrm_XT_Welcome(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_XT_Welcome"));
    setWindowTitle(QStringLiteral("导航窗口"));
    resize(qMax(MainClientWidth, 835), qMax(MainClientHeight, 500));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    CppWebBrowser1 = new QTextBrowser(this);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    CppWebBrowser1->setOpenLinks(false);
    CppWebBrowser1->setOpenExternalLinks(false);
    CppWebBrowser1->setFrameShape(QFrame::NoFrame);
    CppWebBrowser1->setToolTip(QStringLiteral("单击右键刷新"));
    CppWebBrowser1->setStyleSheet(QStringLiteral("QTextBrowser { background: #eef3f9; border: none; }"));
    CppWebBrowser1->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(CppWebBrowser1);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("AutoResfreshPop1"));
    QAction *N6 = menu->addAction(QStringLiteral("刷新"));
    N6->setObjectName(QStringLiteral("N6"));
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    N6->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(N6);
    connect(N6, &QAction::triggered, this, &TFrm_XT_Welcome::RefreshWelcomePage);
    connect(CppWebBrowser1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) { menu->exec(CppWebBrowser1->viewport()->mapToGlobal(pos)); });
    connect(CppWebBrowser1, &QTextBrowser::anchorClicked, this, &TFrm_XT_Welcome::HandleLink);

    AID_Tree = new ui::BusyIndicator(this);
    AID_Tree->setObjectName(QStringLiteral("AID_Tree"));
    AID_Tree->setColor(QColor(0x2f, 0x6c, 0xb8));
    AID_Tree->setIndicatorSize(36);
    AID_Tree->hide();
    AID_Tree->raise();

    // The page ships beside the program; show it at once and fill in today's figures.
    const QString shipped = AppPath + "/Navigator/index.html";
    if (QFile::exists(shipped))
        CppWebBrowser1->setSource(QUrl::fromLocalFile(shipped));
    RefreshWelcomePage();
}

void TFrm_XT_Welcome::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    EnsureMinFormSize(this);
    AID_Tree->setGeometry(width() - 60, 14, 44, 44);
}

void TFrm_XT_Welcome::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        OpenMainTab(1, windowTitle());
}

void TFrm_XT_Welcome::RefreshWelcomePage()
{
    // One refresh at a time: a second one while figures load would share the figures.
    if (refreshing_.exchange(true))
        return;
    QPointer<TFrm_XT_Welcome> self(this);
    runWorker([self] {
        runOnUi(self, [&] {
            self->AID_Tree->show();
            self->AID_Tree->raise();
            self->AID_Tree->start();
        });
        // The worker keeps its own table and figures: the window is touched only on the
        // user-interface thread, and only while it lives.
        double figures[6] = {};
        int loaded = 0;
        try {
            loaded = ::LoadTodayTotals(figures);
        } catch (...) {
        }
        runOnUi(self, [&] {
            self->setFigures(figures, loaded);
            try {
                if (loaded == 3)
                    self->BuildWelcomePage();
            } catch (...) {
            }
            self->AID_Tree->stop();
            self->AID_Tree->hide();
            self->refreshing_ = false;
        });
    });
}

void TFrm_XT_Welcome::setFigures(const double *figures, int pairs)
{
    double *mine[6] = {&TodaySaleQty, &TodaySaleAmt, &TodayOutQty, &TodayOutAmt, &TodayInQty, &TodayInAmt};
    for (int i = 0; i < pairs * 2 && i < 6; ++i)
        *mine[i] = figures[i];
}

void TFrm_XT_Welcome::LoadTodayTotals()
{
    double figures[6] = {};
    setFigures(figures, ::LoadTodayTotals(figures));
}

int LoadTodayTotals(double *figures)
{
    // Today's bills as the 今日 list finds them: a range on the stored date text, which the date
    // index serves (a function of the date made every figure read all bills and their lines).
    const QString today = "b.billstate=0 and " + DatePresetCondition(QStringLiteral("今日"), QStringLiteral("b.billdate"));
    db::MemTable warn(QStringLiteral("FDM_Warn"));
    int loaded = 0;
    auto load = [&](const QString &source, const QString &fields, const QString &condition) {
        LoadDataSet(warn, 2, source, fields, QString(), 1, condition);
        if (!warn.isActive() || warn.rowCount() == 0 || !warn.hasField(QStringLiteral("T_Qty")))
            return false;
        figures[loaded * 2] = warn.value(0, "T_Qty").toDouble();
        figures[loaded * 2 + 1] = warn.value(0, "T_Amt").toDouble();
        ++loaded;
        return true;
    };
    // Summed in whole millionths, as the kept sums are: the doubles' own sum of fifteen bills of
    // 66324.055 is 994860.82499999949, shown a cent low.
    auto sums = [](const char *qty, const char *amt) {
        auto exact = [](const char *field, const char *name) {
            return MillionthsSumSql(QLatin1String(field)) + QStringLiteral("/1000000.0 as ") + QLatin1String(name);
        };
        return exact(qty, "T_Qty") + QLatin1Char(',') + exact(amt, "T_Amt");
    };
    load(QStringLiteral("ss_sale b"), sums("b.totalqty", "b.totalamt"), today)
        && load(QStringLiteral("(ss_goodsdetail c left join ss_sale b on c.saleid=b.saleid)"), sums("c.qty", "c.amt"), today)
        && load(QStringLiteral("(pp_purchasedetail c left join pp_purchase b on c.purchaseid=b.purchaseid)"),
                sums("c.qty", "c.amt"), today);
    return loaded;
}

QString TFrm_XT_Welcome::FilledPage() const
{
    QString page = pageTemplate();
    const struct
    {
        double value;
        int kind;
    } figures[] = {{TodaySaleQty, 0}, {TodaySaleAmt, 2}, {TodayOutQty, 0},
                   {TodayOutAmt, 2},  {TodayInQty, 0},   {TodayInAmt, 2}};
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        page.replace("$xt_warn" + n + "$", " " + FormatNumberPart(0, figures[i].kind, figures[i].value));
        page.replace("$xt_warn" + n + "_01$", FormatNumberPart(1, figures[i].kind, figures[i].value) + " ");
    }
    return page;
}

void TFrm_XT_Welcome::BuildWelcomePage()
{
    const QString path = AppPath + "/Navigator/index.html";
    // Every user of the program folder rewrites the page: a folder or page made here is theirs
    // as the folder is, and the page is put in place whole (another PC may be showing it).
    if (!files::makeGrantedPath(AppPath + "/Navigator") || !files::writeFileAtomically(path, FilledPage().toUtf8()).isEmpty())
        return; // the browser keeps the page it shows
    // The browser does not read a file again for the address it already shows: reload it.
    const QUrl url = QUrl::fromLocalFile(path);
    if (CppWebBrowser1->source() == url)
        CppWebBrowser1->reload();
    else
        CppWebBrowser1->setSource(url);
    CppWebBrowser1->clearHistory();
}

void TFrm_XT_Welcome::HandleLink(const QUrl &url)
{
    QString name = url.toString();
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    if (name == QLatin1String("ShowForm_XTTX")) {
        RefreshWelcomePage();
        return;
    }
    for (const char *link : kCommandLinks)
        if (name == QLatin1String(link)) {
            if (runCommand)
                runCommand(name);
            return;
        }
}
