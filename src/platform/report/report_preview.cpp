/*
 * Draws the prepared pages one below the other in a scroll area and wraps that view in a dialog
 * with zoom, page, print and export controls. PageView owns zoom, layout and a cache of rendered
 * tiles; a paint renders the tiles it lacks and then trims the cache. PreviewWindow turns buttons
 * and typed text into setZoom and goToPage calls, and the view reports scrolling back through
 * onScrolled, which makes syncControls refresh the boxes. The cache does not record the zoom, so a
 * zoom change must clear it before the next paint.
 */
#include "report_preview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/app_look.h"
#include "platform/ui/message_box.h"
#include "platform/worker/progress_work.h"
#include "platform/worker/window_cover.h"
#include "report_output.h"

// Stays outside the namespace: Q_INIT_RESOURCE declares a global function, which would not be
// found if the macro were expanded inside one.
static void initReportResources() { Q_INIT_RESOURCE(report); }

namespace report {

namespace {
constexpr int kGap = 18;     // pixels between pages and around them
const QColor kDesk(0xe4, 0xe7, 0xec);
// Pages are drawn in square tiles of this many device pixels, only those in view: a page of a
// square metre at 500 % would be gigabytes as one image.
constexpr int kTile = 512;
// Tiles kept for scrolling back at most; what the screen shows is drawn whatever this says.
constexpr qint64 kMostKeptBytes = qint64(64) << 20;
}

// The pages one below the other, drawn lazily at the zoom's resolution, tile by tile.
class PageView : public QAbstractScrollArea
{
public:
    // Keeps a reference to the page list, not a copy, so the list must outlive any painting or
    // layout done here.
    PageView(const PreparedPages &pages, QWidget *parent) : QAbstractScrollArea(parent), pages_(pages)
    {
        setFrameShape(QFrame::NoFrame);
        // paintEvent fills the whole exposed area itself, so a background fill by Qt would be
        // wasted work.
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setSingleStep(40);
    }

    std::function<void()> onScrolled;

    double zoom() const { return zoom_; }
    int zoomMode() const { return mode_; }
    // The page in view is noted first, while tops_ still fits the scroll value, and scrolled to
    // again at the end. fitZoom must come before relayout, which measures pages by zoom_. With a
    // mode other than 0, z only holds until fitZoom replaces it.
    void setZoom(double z, int mode = 0)
    {
        const int page = currentPage();
        mode_ = mode;
        zoom_ = std::clamp(z, 0.1, 5.0);
        clearTiles();
        fitZoom();
        relayout();
        scrollToPage(page);
    }

    // Logical pixels, not device pixels. At 96 dpi and zoom 1 a millimetre is about 3.78 pixels,
    // so A4 paper (210 x 297 mm) becomes 794 x 1123 after the rounding in pageSize.
    double pxPerMm() const { return zoom_ * logicalDpiX() / 25.4; }
    QSize pageSize(int i) const
    {
        return QSize(int(std::round(pages_[i].width * pxPerMm())),
                     int(std::round(pages_[i].height * pxPerMm())));
    }
    int pageTop(int i) const { return tops_.value(i); }

    // The current page is the last one that starts at or above a line a third of the way down the
    // window. With A4 at 100 % and 96 dpi the second page starts at 1159; in a window 900 high it
    // becomes current once the scroll value reaches 859. Without pages the result is 0.
    int currentPage() const
    {
        // Judged on the height the pages were laid out for: a resize asks for the page that
        // was in view before it, and a larger window would otherwise pick one further down.
        const int y = verticalScrollBar()->value() + laidOutHeight_ / 3;
        int cur = 0;
        for (int i = 0; i < tops_.size(); ++i)
            if (tops_[i] <= y)
                cur = i;
        return cur;
    }
    void scrollToPage(int i)
    {
        if (i < 0 || i >= tops_.size())
            return;
        // Leaves the gap above the page visible; for the first page this gives 18 - 18 = 0. The
        // scroll bar limits the value to its range, so a last page shorter than the window may not
        // reach the top.
        verticalScrollBar()->setValue(tops_[i] - kGap);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (mode_ != 0) {
            // Read before relayout overwrites laidOutHeight_ and tops_, on which the answer
            // depends.
            const int page = currentPage();
            fitZoom();
            clearTiles();
            relayout();
            scrollToPage(page);
        } else {
            // A fixed zoom does not change with the window, so the tiles stay valid and only the
            // scroll ranges and centring are worked out again.
            relayout();
        }
    }
    void scrollContentsBy(int dx, int dy) override
    {
        // Moves the pixels already on the screen, so that only the strip uncovered by the move has
        // to be painted.
        viewport()->scroll(dx, dy);
        if (onScrolled)
            onScrolled();
    }
    void wheelEvent(QWheelEvent *e) override
    {
        if (e->modifiers() & Qt::ControlModifier) {
            // Calls setZoom with its default mode, so turning the wheel leaves "fit width" or
            // "whole page" for a fixed zoom. A step in and a step out cancel each other unless the
            // limits cut one of them short.
            setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15));
            // Called by hand because the zoom can change without the scroll bars moving, and then
            // scrollContentsBy would not report it.
            if (onScrolled)
                onScrolled();
            return;
        }
        QAbstractScrollArea::wheelEvent(e);
    }
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(viewport());
        p.fillRect(e->rect(), kDesk);
        const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
        const int vh = viewport()->height();
        for (int i = 0; i < pages_.size(); ++i) {
            const QSize sz = pageSize(i);
            const int top = tops_[i] - sy;
            if (top > vh || top + sz.height() < 0)
                continue;
            const int left = std::max(kGap, (contentWidth_ - sz.width()) / 2) - sx;
            // In viewport pixels, with scrolling already taken off. The shadow fills below shift
            // it by 1, 2, 2 and 3 pixels, so their overlap is densest next to the paper and fades
            // outwards.
            const QRect r(QPoint(left, top), sz);
            // Soft shadow, then the paper.
            for (int k = 1; k <= 4; ++k)
                p.fillRect(r.translated(k / 2 + 1, k / 2 + 1), QColor(0, 0, 0, 14));
            drawTiles(p, i, r, e->rect());
            p.setPen(QColor(0xc4, 0xc9, 0xd1));
            // Drawn after the tiles, or they would cover it. A one pixel pen draws the right and
            // bottom edges just outside a rectangle, hence the -1.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        // Must follow the loop: by now the tiles this paint needed carry the current value of
        // paints_, which protects them from being dropped.
        dropTiles();
    }

private:
    // Fits the widest and the tallest page of the list, so one zoom suits pages of mixed sizes.
    // For A4 at 96 dpi in a viewport 1000 wide, the width gives (1000 - 36 - 4) / 793.7, about
    // 1.21. A viewport too small for the gaps gives a negative value, which the clamp lifts to
    // 0.1.
    void fitZoom()
    {
        if (mode_ == 0 || pages_.isEmpty())
            return;
        const double mm = logicalDpiX() / 25.4;
        double maxW = 0, maxH = 0;
        for (const PreparedPage &pg : pages_) {
            maxW = std::max(maxW, pg.width);
            maxH = std::max(maxH, pg.height);
        }
        const double byWidth = (viewport()->width() - 2 * kGap - 4) / (maxW * mm);
        const double byHeight = (viewport()->height() - 2 * kGap - 4) / (maxH * mm);
        zoom_ = std::clamp(mode_ == 1 ? byWidth : std::min(byWidth, byHeight), 0.1, 5.0);
    }
    // Needs the final zoom_. After the loop y includes the gap below the last page: one A4 page at
    // 100 % and 96 dpi ends at 18 + 1123 + 18 = 1159, so a viewport 900 high can scroll by 259.
    void relayout()
    {
        tops_.clear();
        int y = kGap, w = 0;
        for (int i = 0; i < pages_.size(); ++i) {
            tops_.append(y);
            const QSize sz = pageSize(i);
            y += sz.height() + kGap;
            w = std::max(w, sz.width());
        }
        contentWidth_ = std::max(w + 2 * kGap, viewport()->width());
        laidOutHeight_ = viewport()->height();
        // A new range can move the scroll value and so reach onScrolled and currentPage at once;
        // tops_ and laidOutHeight_ are therefore complete before this line.
        verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        viewport()->update();
    }
    // Draws the tiles of page i (at `page` on the viewport) that reach into `exposed`.
    void drawTiles(QPainter &p, int i, const QRect &page, const QRect &exposed)
    {
        // The visible part relative to the page's own corner, still in logical pixels.
        const QRect seen = page.intersected(exposed).translated(-page.topLeft());
        if (seen.isEmpty())
            return;
        const double ratio = devicePixelRatio();
        // Includes the screen's pixel ratio, so tiles are rendered at device resolution: zoom 1.5
        // at 96 dpi and ratio 2 gives 288 dpi.
        const double dpi = zoom_ * logicalDpiX() * ratio;
        const QRect whole(QPoint(0, 0), pageImageSize(pages_[i], dpi));
        // QRect::right() is the last pixel inside, hence the + 1. A page 794 pixels wide, fully in
        // view at ratio 1.5, ends at device pixel 1191, so columns 0 to 2 are drawn. An edge that
        // falls exactly on a tile border names one tile too many, and the isEmpty test skips it if
        // it lies beyond the page.
        const int x0 = int(seen.left() * ratio) / kTile, x1 = int((seen.right() + 1) * ratio) / kTile;
        const int y0 = int(seen.top() * ratio) / kTile, y1 = int((seen.bottom() + 1) * ratio) / kTile;
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx) {
                const QRect part = QRect(tx * kTile, ty * kTile, kTile, kTile).intersected(whole);
                if (part.isEmpty())
                    continue;
                // Page number from bit 40 up, column in bits 20 to 39, row in bits 0 to 19; keys
                // stay distinct while columns and rows are below 1,048,576. The zoom is not part
                // of the key.
                const quint64 key = quint64(i) << 40 | quint64(tx) << 20 | quint64(ty);
                auto found = tiles_.find(key);
                if (found == tiles_.end()) {
                    Tile t{renderPagePart(pages_[i], dpi, part), 0};
                    if (t.image.isNull())
                        continue; // no memory for it: the paper stays blank there
                    // Makes drawImage treat the image as ratio times smaller: at ratio 2 a full
                    // tile covers 256 logical pixels.
                    t.image.setDevicePixelRatio(ratio);
                    // keptBytes_ must follow each change of tiles_: added here, subtracted in
                    // dropTiles, zeroed in clearTiles.
                    keptBytes_ += t.image.sizeInBytes();
                    found = tiles_.insert(key, t);
                }
                found->used = paints_;
                p.drawImage(QPointF(page.left() + part.left() / ratio, page.top() + part.top() / ratio), found->image);
            }
    }
    // Keeps the tiles within kMostKeptBytes, those drawn longest ago going first; the ones on
    // the screen now stay.
    void dropTiles()
    {
        // A full tile at four bytes a pixel takes 1 MiB, so 64 of those fill the limit. If the
        // tiles of this paint alone exceed it, the total stays above it.
        if (keptBytes_ > kMostKeptBytes) {
            QVector<QPair<quint64, quint64>> byUse; // last use, key
            for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it)
                if (it->used != paints_)
                    byUse.append({it->used, it.key()});
            // Pairs compare by their first member, so the tile with the oldest last use comes
            // first.
            std::sort(byUse.begin(), byUse.end());
            for (const auto &u : std::as_const(byUse)) {
                if (keptBytes_ <= kMostKeptBytes)
                    break;
                keptBytes_ -= tiles_.take(u.second).image.sizeInBytes();
            }
        }
        // Counts on even when nothing was dropped; otherwise the next paint could not tell its own
        // tiles from earlier ones.
        ++paints_;
    }
    void clearTiles()
    {
        tiles_.clear();
        keptBytes_ = 0;
    }

    const PreparedPages &pages_;
    double zoom_ = 1.0;
    int mode_ = 0; // 0 fixed, 1 fit width, 2 whole page
    QVector<int> tops_;
    int contentWidth_ = 0;
    // Viewport height at the last relayout; it lags behind the real height while a resize is being
    // handled.
    int laidOutHeight_ = 0;
    struct Tile
    {
        QImage image;
        quint64 used; // the paint that drew it last
    };
    QHash<quint64, Tile> tiles_;
    qint64 keptBytes_ = 0;
    quint64 paints_ = 0;

public:
    qint64 keptBytes() const { return keptBytes_; }
};

// The boxes are created before the view, and the view before onScrolled is set, because
// syncControls uses all three. The first setZoom comes last, when everything it touches exists.
PreviewWindow::PreviewWindow(const PreparedPages &pages, QWidget *parent, const QString &title)
    : QDialog(parent), pages_(pages)
{
    initReportResources();
    setWindowTitle(title.isEmpty() ? QStringLiteral("报表预览") : QStringLiteral("报表预览 - ") + title);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setStyleSheet(QStringLiteral(
        "QToolBar { background: #f7f8fa; border: none; border-bottom: 1px solid #dde1e6; padding: 4px 8px; spacing: 4px; }"
        "QToolButton { padding: 4px 8px; border-radius: 4px; }"
        "QToolButton:hover { background: #e6eef8; }"));

    QAction *printAct = bar->addAction(QIcon(":/report/print.svg"), QStringLiteral("打印"));
    printAct->setShortcut(QKeySequence::Print);
    connect(printAct, &QAction::triggered, this, &PreviewWindow::print);

    auto *exportBtn = new QToolButton(bar);
    exportBtn->setText(QStringLiteral("导出"));
    exportBtn->setIcon(QIcon(":/report/export.svg"));
    exportBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportBtn->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exportBtn);
    struct Kind
    {
        // UTF-8 text, hence fromUtf8 below; an entry with a null text becomes a separator in the
        // menu.
        const char *text, *filter, *suffix;
    };
    static const Kind kinds[] = {
        {"PDF 文件", "PDF 文件 (*.pdf)", "pdf"},
        {"Excel 文件 (xlsx)", "Excel 文件 (*.xlsx)", "xlsx"},
        {"Excel 97-2003 文件 (xls)", "Excel 97-2003 文件 (*.xls)", "xls"},
        {nullptr, nullptr, nullptr},
        {"PNG 图片", "PNG 图片 (*.png)", "png"},
        {"JPG 图片", "JPG 图片 (*.jpg)", "jpg"},
        {"BMP 图片", "BMP 图片 (*.bmp)", "bmp"},
        {"TIF 图片", "TIF 图片 (*.tif)", "tif"},
        {"GIF 图片", "GIF 图片 (*.gif)", "gif"},
    };
    for (const Kind &k : kinds) {
        if (!k.text) {
            menu->addSeparator();
            continue;
        }
        const QString filter = QString::fromUtf8(k.filter), suffix = QString::fromUtf8(k.suffix);
        menu->addAction(QString::fromUtf8(k.text), this, [this, filter, suffix] { exportAs(filter, suffix); });
    }
    exportBtn->setMenu(menu);
    bar->addWidget(exportBtn);
    bar->addSeparator();

    QAction *zoomOut = bar->addAction(QIcon(":/report/zoom-out.svg"), QString());
    zoomOut->setToolTip(QStringLiteral("缩小"));
    zoomBox_ = new QComboBox(bar);
    zoomBox_->setEditable(true);
    zoomBox_->setMinimumContentsLength(6);
    zoomBox_->addItems({"50%", "75%", "100%", "125%", "150%", "200%", "页宽", "整页"});
    bar->addWidget(zoomBox_);
    QAction *zoomIn = bar->addAction(QIcon(":/report/zoom-in.svg"), QString());
    zoomIn->setToolTip(QStringLiteral("放大"));
    bar->addSeparator();

    QAction *first = bar->addAction(QIcon(":/report/first.svg"), QString());
    first->setToolTip(QStringLiteral("首页"));
    QAction *prev = bar->addAction(QIcon(":/report/prev.svg"), QString());
    prev->setToolTip(QStringLiteral("上一页"));
    pageBox_ = new QSpinBox(bar);
    // With no pages the range is still 1 to 1 instead of an upper end below the lower one.
    pageBox_->setRange(1, std::max<int>(1, int(pages_.size())));
    pageBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    pageBox_->setAlignment(Qt::AlignCenter);
    pageBox_->setMinimumWidth(48);
    bar->addWidget(pageBox_);
    pageCount_ = new QLabel(QStringLiteral(" / %1 ").arg(pages_.size()), bar);
    bar->addWidget(pageCount_);
    QAction *next = bar->addAction(QIcon(":/report/next.svg"), QString());
    next->setToolTip(QStringLiteral("下一页"));
    QAction *last = bar->addAction(QIcon(":/report/last.svg"), QString());
    last->setToolTip(QStringLiteral("末页"));

    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QAction *close = bar->addAction(QIcon(":/report/close.svg"), QStringLiteral("关闭"));
    connect(close, &QAction::triggered, this, &QDialog::accept);

    // Given the window's own copy, not the constructor's argument, which the caller may discard
    // while the window lives.
    view_ = new PageView(pages_, this);
    view_->onScrolled = [this] { syncControls(); };

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(bar);
    lay->addWidget(view_, 1);

    connect(zoomOut, &QAction::triggered, this, [this] { setZoom(zoom() / 1.25); });
    connect(zoomIn, &QAction::triggered, this, [this] { setZoom(zoom() * 1.25); });
    connect(zoomBox_, &QComboBox::textActivated, this, &PreviewWindow::applyZoomText);
    connect(first, &QAction::triggered, this, [this] { goToPage(0); });
    connect(prev, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    connect(next, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(last, &QAction::triggered, this, [this] { goToPage(int(pages_.size()) - 1); });
    // The box counts from 1, goToPage from 0.
    connect(pageBox_, &QSpinBox::editingFinished, this, [this] { goToPage(pageBox_->value() - 1); });

    // Most of the screen, with the whole page in view.
    const QRect avail = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    resize(int(avail.width() * 0.8), int(avail.height() * 0.88));
    setZoom(-2);
}

int PreviewWindow::currentPage() const { return view_->currentPage(); }

// Accepts any index and clamps it, so the buttons need no checks: with 5 pages, 5 becomes 4 and -1
// becomes 0. The boxes are synced even if nothing scrolled, which also corrects a number that was
// typed.
void PreviewWindow::goToPage(int index)
{
    index = std::clamp(index, 0, std::max(0, int(pages_.size()) - 1));
    view_->scrollToPage(index);
    syncControls();
}

double PreviewWindow::zoom() const { return view_->zoom(); }

qint64 PreviewWindow::keptImageBytes() const { return view_->keptBytes(); }

void PreviewWindow::setZoom(double z)
{
    // The 1 is a starting value that fitZoom replaces; it stays only if there are no pages to fit.
    if (z == -1)
        view_->setZoom(1, 1);
    else if (z == -2)
        view_->setZoom(1, 2);
    else
        view_->setZoom(z);
    syncControls();
}

// Takes the two fit words or a percentage, with or without the sign: "125 %" loses the sign and
// the blank and becomes 1.25. Text that is no number, or not above zero, changes nothing, and
// syncControls puts the current zoom back.
void PreviewWindow::applyZoomText(const QString &text)
{
    if (text == QStringLiteral("页宽"))
        return setZoom(-1);
    if (text == QStringLiteral("整页"))
        return setZoom(-2);
    QString t = text;
    t.remove('%');
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (ok && v > 0)
        setZoom(v / 100);
    else
        syncControls();
}

void PreviewWindow::syncControls()
{
    // Keeps the values written here from coming back as signals, as if the user had entered them.
    const QSignalBlocker b1(zoomBox_), b2(pageBox_);
    if (view_->zoomMode() == 1)
        zoomBox_->setEditText(QStringLiteral("页宽"));
    else if (view_->zoomMode() == 2)
        zoomBox_->setEditText(QStringLiteral("整页"));
    else
        zoomBox_->setEditText(QStringLiteral("%1%").arg(std::lround(view_->zoom() * 100)));
    pageBox_->setValue(currentPage() + 1);
}

void PreviewWindow::print()
{
    const QString msg = printReport(pages_, this, true);
    if (!msg.isEmpty())
        ui::informationBox(this, QStringLiteral("提示"), msg);
}

void PreviewWindow::exportTo(const QString &path)
{
    // On a worker behind a box that counts the pages and can stop it: a long export keeps the
    // screen live (and the lock able to come). The worker reads its own copy of the page list,
    // which shares the pages with this window's: neither copy is changed while the other lives.
    RunProgressWork(
        this, QStringLiteral("正在导出，请稍候......"), QStringLiteral("已导出 %1 / %2 页"),
        [pages = pages_, path](WorkProgress &progress) {
            progress.set(0, pages.size());
            // Called with the progress so far; the result false tells the export that the user
            // asked to stop.
            const QString error = exportFile(pages, path, [&progress](qsizetype done, qsizetype all) {
                progress.set(done, all);
                return !progress.cancelled();
            });
            return error.isEmpty() ? QStringLiteral("导出完成：\n%1").arg(path) : error;
        },
        [this](const QString &result) { ui::informationBox(this, QStringLiteral("提示"), result); });
}

void PreviewWindow::exportAs(const QString &filter, const QString &suffix)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString base = exportName_.isEmpty() ? QStringLiteral("报表") : exportName_;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出"),
                                                dir + "/" + base + "." + suffix, filter);
    if (path.isEmpty())
        return;
    // exportTo is given only the path, so the chosen format has to show in its suffix. "a.PDF" is
    // kept when PDF was picked, while "a.v2" becomes "a.v2.pdf".
    if (!path.endsWith("." + suffix, Qt::CaseInsensitive))
        path += "." + suffix;
    exportTo(path);
}

void showPreview(const PreparedPages &pages, QWidget *parent, const QString &title)
{
    // Not above a cover (the lock): the preview waits for it, or never opens when the program
    // ends under it.
    if (!WaitUntilUncovered(parent))
        return;
    // Built only after the wait; exec() returns when the window closes, so it can live on the
    // stack.
    PreviewWindow w(pages, parent, title);
    w.exec();
}

} // namespace report
