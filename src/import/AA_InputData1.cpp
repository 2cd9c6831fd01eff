/*
 * Runs a three-page wizard that brings the rows of an Excel sheet into the system. OpenWorkbook
 * lists the sheets, buildMapping reads the chosen one into columns_ and dataRows_ and offers a
 * combo box per import field, and StartImport hands rows and mapping to a worker thread. During
 * the run the worker shares only an atomic counter with the window, which a timer polls; the
 * outcome is posted back to the user-interface thread. ImportKind has to be set before the first
 * show, because the titles and the kind box are filled there.
 */
#include "AA_InputData1.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/conn_pool.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "import_fields.h"
#include "import_run.h"
#include "platform/ui/dialog_parts.h"
#include "platform/worker/running_work.h"
#include "platform/worker/worker.h"
#include "shell/window_registry.h"

namespace {

// Indexed by page number: setPage highlights label i for page i, so this order must match the
// order in which the pages are added to PageControl1.
const char *const kStepTexts[3] = {"① 选择文件和工作表", "② 匹配字段", "③ 导入结果"};

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: #2b3a4e;"));
    return l;
}

QListWidget *resultList(const QString &name, QWidget *parent)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(name);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setUniformItemSizes(true);
    l->setToolTip(QStringLiteral("单击右键操作更多......"));
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    return l;
}

} // namespace

// Builds all three pages once, with nothing in them that depends on ImportKind, which the caller
// can set only after construction. The kind's texts are filled in by showEvent.
TFrm_AA_InputData1::TFrm_AA_InputData1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_InputData1"));
    setWindowTitle(QStringLiteral("导入数据"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(852, 420);
    // A replaceable function: the template link and both exports open their files through it, so a
    // caller can put something else in place of the shell.
    OpenFile = [](const QString &f) { ShellOpen(f); };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header_ = MakeDialogHeader(this, QStringLiteral(":/shell/import.svg"), QStringLiteral("导入数据"),
                               QStringLiteral("    说明：通过Excel文件数据快速导入到系统中！"));
    root->addWidget(header_);

    // Where the operator is: the three steps, the current one highlighted.
    auto *stepBar = new QWidget(this);
    stepBar->setObjectName(QStringLiteral("StepBar"));
    stepBar->setAttribute(Qt::WA_StyledBackground, true);
    stepBar->setStyleSheet(QStringLiteral("QWidget#StepBar { background: #eef3f9; border-bottom: 1px solid #dde4ee; }"));
    auto *stepLay = new QHBoxLayout(stepBar);
    stepLay->setContentsMargins(18, 8, 18, 8);
    stepLay->setSpacing(24);
    for (const char *t : kStepTexts) {
        auto *l = new QLabel(QString::fromUtf8(t), stepBar);
        steps_ << l;
        stepLay->addWidget(l);
    }
    stepLay->addStretch(1);
    root->addWidget(stepBar);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(PageControl1, 1);

    // Page 1: kind, workbook, sheet.
    auto *p1 = new QWidget(PageControl1);
    p1->setObjectName(QStringLiteral("TabSheet1"));
    auto *g = new QGridLayout(p1);
    g->setContentsMargins(28, 20, 28, 12);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    g->addWidget(caption(QStringLiteral("1、请选择导入类别："), p1), 0, 0, 1, 3);
    Box_InputFlag = new QComboBox(p1);
    Box_InputFlag->setObjectName(QStringLiteral("Box_InputFlag"));
    Box_InputFlag->setMinimumWidth(260);
    g->addWidget(Box_InputFlag, 1, 0, 1, 2, Qt::AlignLeft);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(caption(QStringLiteral("2、请选择文件："), p1));
    Label5 = new QLabel(QStringLiteral("<a href=\"t\">查看导入模板</a>"), p1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setToolTip(QStringLiteral("查看导入模板"));
    connect(Label5, &QLabel::linkActivated, this, [this] { Label5Click(); });
    fileRow->addWidget(Label5);
    fileRow->addStretch(1);
    g->addLayout(fileRow, 2, 0, 1, 3);
    Edit1 = new QLineEdit(p1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The path can only arrive through OpenWorkbook, which refills the sheet list along with it,
    // so the two are not changed separately by typing.
    Edit1->setReadOnly(true);
    Edit1->setPlaceholderText(QStringLiteral("请点击“选择文件”选择 Excel 文件（.xls 或 .xlsx）"));
    g->addWidget(Edit1, 3, 0, 1, 2);
    SpeedButton1 = new QToolButton(p1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("选择文件"));
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/shell/folder.svg")));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setMinimumHeight(28);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    g->addWidget(SpeedButton1, 3, 2);
    g->addWidget(caption(QStringLiteral("3、请选择工作表："), p1), 4, 0, 1, 3);
    Box_Sheet = new QComboBox(p1);
    Box_Sheet->setObjectName(QStringLiteral("Box_Sheet"));
    Box_Sheet->setMinimumWidth(260);
    g->addWidget(Box_Sheet, 5, 0, 1, 2, Qt::AlignLeft);
    LB_ShowExcel = new QLabel(QStringLiteral("提示：支持 Excel 97-2003（.xls）和 Excel 2007 及以上（.xlsx）工作簿；工作表的第一行"
                                             "为列标题，以下每行导入一条资料，空行自动跳过。可先点击“查看导入模板”，"
                                             "按模板整理数据后再导入。"),
                              p1);
    LB_ShowExcel->setObjectName(QStringLiteral("LB_ShowExcel"));
    LB_ShowExcel->setWordWrap(true);
    LB_ShowExcel->setStyleSheet(QStringLiteral("color: #5a6b80; background: #f7f9fc; border: 1px solid #e1e7ef;"
                                               " border-radius: 4px; padding: 8px;"));
    g->addWidget(LB_ShowExcel, 6, 0, 1, 3);
    g->setRowStretch(7, 1);
    g->setColumnStretch(1, 1);
    PageControl1->addWidget(p1);

    // Page 2: the mapping.
    auto *p2 = new QWidget(PageControl1);
    p2->setObjectName(QStringLiteral("TabSheet2"));
    auto *v2 = new QVBoxLayout(p2);
    v2->setContentsMargins(20, 12, 20, 8);
    auto *h2 = new QHBoxLayout;
    h2->addWidget(caption(QStringLiteral("请选择系统和文件字段进行匹配："), p2));
    auto *req = new QLabel(QStringLiteral("(带*号的为必选字段)"), p2);
    req->setStyleSheet(QStringLiteral("color: #d01c1c;"));
    h2->addWidget(req);
    h2->addStretch(1);
    v2->addLayout(h2);
    ValueListEditor1 = new QTableWidget(0, 2, p2);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    ValueListEditor1->verticalHeader()->setVisible(false);
    ValueListEditor1->verticalHeader()->setDefaultSectionSize(26);
    ValueListEditor1->horizontalHeader()->resizeSection(0, 300);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueListEditor1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ValueListEditor1->setAlternatingRowColors(true);
    // Lets eventFilter see Delete and Backspace while the table has the focus.
    ValueListEditor1->installEventFilter(this);
    v2->addWidget(ValueListEditor1, 1);
    PageControl1->addWidget(p2);

    // Page 3: the results.
    auto *p3 = new QWidget(PageControl1);
    p3->setObjectName(QStringLiteral("TabSheet3"));
    auto *g3 = new QGridLayout(p3);
    g3->setContentsMargins(20, 12, 20, 8);
    g3->addWidget(caption(QStringLiteral("以下成功导入的单据："), p3), 0, 0);
    auto *failCap = caption(QStringLiteral("以下由于错误未成功导入的单据："), p3);
    failCap->setStyleSheet(QStringLiteral("font-weight: bold; color: #b42318;"));
    g3->addWidget(failCap, 0, 1);
    ListView3 = resultList(QStringLiteral("ListView3"), p3);
    ListView2 = resultList(QStringLiteral("ListView2"), p3);
    ListView3->setStyleSheet(QStringLiteral("QListWidget { color: #1e6b34; }"));
    ListView2->setStyleSheet(QStringLiteral("QListWidget { color: #b42318; }"));
    g3->addWidget(ListView3, 1, 0);
    g3->addWidget(ListView2, 1, 1);
    LB_Summary = new QLabel(p3);
    LB_Summary->setObjectName(QStringLiteral("LB_Summary"));
    LB_Summary->setStyleSheet(QStringLiteral("color: #2b3a4e;"));
    g3->addWidget(LB_Summary, 2, 0);
    // The export lives in the lists' context menu: say so where the lists are read.
    auto *exportHint = new QLabel(QStringLiteral("提示：在列表上单击右键，可导出成功信息或错误信息（Txt）。"), p3);
    exportHint->setObjectName(QStringLiteral("LB_ExportHint"));
    exportHint->setStyleSheet(QStringLiteral("color: #8a97a8;"));
    exportHint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g3->addWidget(exportHint, 2, 1);
    // Failure lines carry their reasons: their list gets the larger share.
    g3->setColumnStretch(0, 2);
    g3->setColumnStretch(1, 3);
    PageControl1->addWidget(p3);

    // One menu serves both lists, and each action exports its own fixed list, whichever list was
    // clicked.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *n1 = PopupMenu1->addAction(QStringLiteral("导出成功信息(Txt)"));
    n1->setObjectName(QStringLiteral("N1"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    QAction *n2 = PopupMenu1->addAction(QStringLiteral("导出错误信息(Txt)"));
    n2->setObjectName(QStringLiteral("N2"));
    connect(n1, &QAction::triggered, this, [this] { N1Click(); });
    connect(n2, &QAction::triggered, this, [this] { N2Click(); });
    for (QListWidget *l : {ListView3, ListView2})
        connect(l, &QWidget::customContextMenuRequested, this,
                [this, l](const QPoint &p) { PopupMenu1->popup(l->viewport()->mapToGlobal(p)); });

    // Bottom bar: the maker's link, the progress and the three buttons.
    QHBoxLayout *bar = nullptr;
    QWidget *barW = MakeButtonBar(this, &bar);
    LB_OfficialURL = new QLabel(QStringLiteral("<a href=\"u\">%1</a>").arg(SiteUrl.toHtmlEscaped()), barW);
    LB_OfficialURL->setObjectName(QStringLiteral("LB_OfficialURL"));
    connect(LB_OfficialURL, &QLabel::linkActivated, this, [] { ShellOpen(SiteUrl); });
    bar->insertWidget(0, LB_OfficialURL);
    ProgressBar1 = new QProgressBar(barW);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMinimumWidth(220);
    ProgressBar1->setFormat(QStringLiteral("%v / %m"));
    // The run disables the window under the wait box; the count must stay readable meanwhile.
    QPalette running = ProgressBar1->palette();
    for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText,
                                  QPalette::Highlight, QPalette::Base, QPalette::Window})
        running.setColor(QPalette::Disabled, r, running.color(QPalette::Active, r));
    ProgressBar1->setPalette(running);
    ProgressBar1->hide();
    bar->insertWidget(2, ProgressBar1);
    BitBtn1 = AddBarButton(bar, barW, QStringLiteral("BitBtn1"), QStringLiteral("上一步(&P)"));
    BitBtn2 = AddBarButton(bar, barW, QStringLiteral("BitBtn2"), QStringLiteral("下一步(&N)"), true);
    BitBtn4 = AddBarButton(bar, barW, QStringLiteral("BitBtn4"), QStringLiteral("退出(&C)"));
    BitBtn1->setEnabled(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    root->addWidget(barW);

    // The kind is taken from the item's data, not from its position, since the box holds a single
    // item whose index says nothing about the kind. An index of -1, as after clearing, leaves
    // ImportKind alone.
    connect(Box_InputFlag, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            ImportKind = Box_InputFlag->itemData(i).toInt();
    });

    // The bar is refreshed ten times a second from the counter, so the worker needs no widget
    // access and sends no signal per row. The counter does not exist before the first run, hence
    // the test.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (done_)
            ProgressBar1->setValue(done_->load());
    });
    // Comes last because setPage uses the step labels and both navigation buttons.
    setPage(0);
}

TFrm_AA_InputData1::~TFrm_AA_InputData1() = default;

int TFrm_AA_InputData1::currentPage() const { return PageControl1->currentIndex(); }

// Single place where the page, the highlighted step and the navigation buttons change together.
// Back is off on page 0 and Next is off on page 2, the result page; going back from there turns
// Next on again.
void TFrm_AA_InputData1::setPage(int page)
{
    PageControl1->setCurrentIndex(page);
    for (int i = 0; i < steps_.size(); ++i)
        steps_[i]->setStyleSheet(i == page ? QStringLiteral("color: #245a9e; font-weight: bold;")
                                           : QStringLiteral("color: #8a97a8;"));
    BitBtn1->setEnabled(page > 0);
    BitBtn2->setEnabled(page < 2);
}

void TFrm_AA_InputData1::showEvent(QShowEvent *e)
{
    // Runs for the first show only, so that showing the window again keeps the size, the position
    // and the kind box as they are.
    if (!shownOnce_) {
        shownOnce_ = true;
        FitFormToScreen(this);
        EnsureMinFormSize(this);
        if (QScreen *s = screen()) {
            const QRect a = s->availableGeometry();
            // The size is limited to the free screen area before the window is centred, because
            // the move uses the final width and height. At a width of 852 the left edge lands 426
            // pixels left of the centre.
            resize(qMin(width(), a.width()), qMin(height(), a.height()));
            move(a.center() - QPoint(width() / 2, height() / 2));
        }
        // Clearing and filling the box would signal index changes to the handler that writes
        // ImportKind; blocked, the value the caller set is the one used throughout.
        const QSignalBlocker block(Box_InputFlag);
        Box_InputFlag->clear();
        const imp::KindInfo &k = imp::KindOf(ImportKind);
        Box_InputFlag->addItem(k.item, ImportKind);
        setWindowTitle(k.caption);
        // The header's title is its first label after the picture.
        const QList<QLabel *> labels = header_->findChildren<QLabel *>();
        if (labels.size() > 1)
            labels[1]->setText(k.caption);
        Box_InputFlag->setCurrentIndex(Box_InputFlag->findData(ImportKind));
    }
    QDialog::showEvent(e);
}

void TFrm_AA_InputData1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (isVisible())
        EnsureMinFormSize(this);
}

void TFrm_AA_InputData1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && !running_) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_AA_InputData1::closeEvent(QCloseEvent *e)
{
    // A run writes on until its last row; the window waits for it.
    if (running_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

bool TFrm_AA_InputData1::eventFilter(QObject *o, QEvent *e)
{
    // Removes the column chosen for the current row by selecting the blank entry. The key counts
    // as handled, so the table does not see it as well.
    if (o == ValueListEditor1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && ValueListEditor1->currentRow() >= 0) {
            setMappedColumn(ValueListEditor1->currentRow(), -1);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFrm_AA_InputData1::SpeedButton1Click()
{
    // A ChooseFile function, when set, takes the place of the file dialog. An empty answer means
    // nothing was chosen and keeps the present workbook.
    const QString file = ChooseFile ? ChooseFile(this)
                                    : QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), QString(),
                                                                   QStringLiteral("Excel文件(*.xls *.xlsx)"));
    if (file.isEmpty())
        return;
    OpenWorkbook(file);
}

namespace {

// The reader's library text of a refused workbook, beside the reason the operator reads.
void logWorkbookFault(const QString &why, const QString &libraryText)
{
    if (!why.isEmpty() && !libraryText.isEmpty())
        WriteErrorLog(0, -1, -1, QStringLiteral("C_10000"), why + QStringLiteral("：") + libraryText);
}

} // namespace

// Shows the path, then loads the sheet names only. A file that does not exist leaves the earlier
// choice untouched, while a file that is refused later keeps its path on screen with an empty
// sheet list.
void TFrm_AA_InputData1::OpenWorkbook(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("您要导入的文件不存在，请重新选择！"));
        Edit1->setFocus();
        return;
    }
    Edit1->setText(path);
    // Emptied before the file is read, so a refused workbook cannot be combined with the sheets of
    // the previous one; BitBtn2Click then stops at the missing sheet.
    Box_Sheet->clear();
    sheetNames_.clear();
    QStringList names;
    QString why;
    // Not even opened: closing a handle of a database file drops the locks the program's
    // connections hold on it.
    if (IsProgramDatabaseFile(path)) {
        why = QStringLiteral("这是本软件的数据库文件，不能导入");
    } else {
        // The names only: the sheet chosen is read when the mapping is built.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString libraryText;
        why = ListSheets(path, &names, &libraryText);
        // The normal cursor returns before any message is shown, on success and on failure.
        QApplication::restoreOverrideCursor();
        logWorkbookFault(why, libraryText);
    }
    if (!why.isEmpty()) {
        ShowInfo(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：") + why);
        return;
    }
    // The box shows each name without the character 0x60, while sheetNames_ keeps it as read. Both
    // have the same order and length, which matters because ReadSheet is given the box's index and
    // not the name.
    sheetNames_ = names;
    for (const QString &name : std::as_const(sheetNames_))
        Box_Sheet->addItem(QString(name).remove(QChar(0x60)));
    if (Box_Sheet->count() > 0)
        Box_Sheet->setCurrentIndex(0);
    Box_Sheet->setFocus();
}

void TFrm_AA_InputData1::Label5Click()
{
    // The template belongs to the kind, so the path is worked out at the click, when ImportKind is
    // known.
    const QString file = AppPath + "/Template/" + imp::KindOf(ImportKind).templateFile;
    if (!QFileInfo::exists(file)) {
        ShowInfo(QStringLiteral("导入模板不存在！"));
        return;
    }
    OpenFile(file);
}

// Entry 0 of each box is blank, so the sheet column is the box index less one: entry 3 is column 2
// and the blank entry gives -1. A row without a box also counts as unmapped.
int TFrm_AA_InputData1::mappedColumn(int row) const
{
    auto *box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1));
    return box ? box->currentIndex() - 1 : -1;
}

// The reverse of mappedColumn: column 2 selects entry 3 and -1 selects the blank entry.
void TFrm_AA_InputData1::setMappedColumn(int row, int column)
{
    if (auto *box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1)))
        box->setCurrentIndex(column + 1);
}

// Reads the chosen sheet and rebuilds the mapping table from nothing, so pressing Next on the
// first page again replaces choices made by hand with automatic matches. When the sheet cannot be
// read it says why, returns false and leaves the earlier table and rows in place.
bool TFrm_AA_InputData1::buildMapping()
{
    files::SheetData sheet;
    QString libraryText;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString why = ReadSheet(Edit1->text(), Box_Sheet->currentIndex(), &sheet, &libraryText);
    QApplication::restoreOverrideCursor();
    logWorkbookFault(why, libraryText);
    if (!why.isEmpty()) {
        ShowInfo(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：") + why);
        return false;
    }
    // Removing all rows also removes their combo boxes, so no box with the columns of an earlier
    // sheet remains.
    ValueListEditor1->setRowCount(0);
    ImportTargetColumns = imp::ImportTargetColumns(ImportKind);
    // The first row supplies the column names and the rest become data. An empty sheet gives no
    // columns and no rows, which leaves every box with just its blank entry.
    columns_ = imp::SheetColumnNames(sheet.rows.isEmpty() ? QStringList() : sheet.rows.first());
    dataRows_ = sheet.rows.mid(1);
    const QStringList captions = imp::ImportCaptions(ImportKind);
    ValueListEditor1->setRowCount(captions.size());
    // The blank entry in front causes the shift by one that mappedColumn and setMappedColumn undo;
    // for columns A and B the entries are blank, A, B.
    QStringList pick{QString()};
    pick += columns_;
    for (int i = 0; i < captions.size(); ++i) {
        auto *key = new QTableWidgetItem(captions[i]);
        if (captions[i].startsWith(u'*'))
            key->setForeground(QColor(0xb4, 0x23, 0x18));
        ValueListEditor1->setItem(i, 0, key);
        auto *box = new QComboBox(ValueListEditor1);
        box->addItems(pick);
        box->setMaxVisibleItems(20);
        box->setFrame(false);
        // A match at column 0 selects entry 1, and a result of -1 selects the blank entry, leaving
        // the field for the operator.
        box->setCurrentIndex(imp::AutoMatchColumn(captions[i], columns_) + 1);
        ValueListEditor1->setCellWidget(i, 1, box);
    }
    return true;
}

void TFrm_AA_InputData1::BitBtn1Click()
{
    if (running_)
        return;
    // Returning from the results keeps the mapping as it was, since only buildMapping rebuilds it.
    setPage(currentPage() - 1);
}

// Moves forward only after the current page passes its checks. Page 0 needs an existing file and a
// sheet that can be read, page 1 a column for every field marked with an asterisk; each failed
// check shows one message and stays on the page.
void TFrm_AA_InputData1::BitBtn2Click()
{
    if (running_)
        return;
    if (currentPage() == 0) {
        if (Edit1->text().isEmpty()) {
            ShowInfo(QStringLiteral("请选择您要导入的文件！"));
            Edit1->setFocus();
            return;
        }
        // Checked again here because the file may have been moved or deleted since it was chosen.
        if (!QFileInfo::exists(Edit1->text())) {
            ShowInfo(QStringLiteral("您要导入的文件不存在，请重新选择！"));
            Edit1->setFocus();
            return;
        }
        if (Box_Sheet->currentText().isEmpty() || Box_Sheet->currentIndex() < 0
            || Box_Sheet->currentIndex() >= sheetNames_.size()) {
            ShowInfo(QStringLiteral("请选择您要导入的工作表！"));
            Box_Sheet->setFocus();
            return;
        }
        if (!buildMapping())
            return;
        setPage(1);
        return;
    }
    if (currentPage() == 1) {
        // Stops at the first required field without a column, before the result lists are cleared
        // or anything is written.
        for (int i = 0; i < ValueListEditor1->rowCount(); ++i)
            if (ValueListEditor1->item(i, 0)->text().contains(u'*') && mappedColumn(i) < 0) {
                ShowInfo(QStringLiteral("带*号的为必选字段，请重新选择！"));
                return;
            }
        // Results of an earlier run go first; StartImport appends to these lists and relies on
        // their starting empty.
        ListView3->clear();
        ListView2->clear();
        LB_Summary->clear();
        setPage(2);
        BitBtn2->setEnabled(false);
        StartImport();
    }
}

// Starts the import on a worker thread and returns at once. The worker gets copies of the mapping
// and the rows, reports its progress through the counter, and leaves all widget work to the
// closing step on the user-interface thread, which also clears running_.
void TFrm_AA_InputData1::StartImport()
{
    // Everything the run reads is taken here, on the user-interface thread.
    imp::ImportMapping mapping;
    mapping.kind = ImportKind;
    // One entry per field in table order, -1 for an unmapped one, so position i of the mapping
    // always means caption i of the kind.
    for (int i = 0; i < ValueListEditor1->rowCount(); ++i)
        mapping.columns << mappedColumn(i);
    const QVector<QStringList> rows = dataRows_;

    running_ = true;
    // Each run gets a new counter with shared ownership, so the worker can go on writing to it
    // even if the window and its own reference are gone.
    done_ = std::make_shared<std::atomic<int>>(0);
    // The range ends at the number of data rows, blank ones included, so the format shows for
    // example 12 / 250.
    ProgressBar1->setRange(0, rows.size());
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    progressTimer_->start();
    ShowWaitStep(this, WaitTextSaving);

    // This pointer becomes null if the window is destroyed during the run. The worker only passes
    // it on and uses it nowhere outside the closing step.
    QPointer<TFrm_AA_InputData1> self(this);
    const std::shared_ptr<std::atomic<int>> done = done_;
    // The end of the program waits for the run, and names it, until its lists are shown: cut off
    // between two rows it would leave nobody knowing which rows went in.
    RunningWork running = BeginRunningWork(windowTitle() + QStringLiteral("：") + WaitTextSaving);
    runWorker([self, mapping, rows, done, running]() mutable {
        // Created empty before the import, so if ImportRows throws, the closing step still runs
        // with empty lists, takes the wait box away and makes the window usable again.
        auto outcome = std::make_shared<imp::ImportOutcome>();
        try {
            *outcome = imp::ImportRows(mapping, rows, [&done](int n) { done->store(n); });
        } catch (...) {
        }
        MarkDataPartDone(running);
        runOnUi(self, [self, outcome] {
            self->progressTimer_->stop();
            self->ListView3->addItems(outcome->succeeded);
            self->ListView2->addItems(outcome->failed);
            // The list was cleared before the run, so item i and failed[i] are the same line. The
            // tooltip repeats the text for lines wider than the list.
            for (int i = 0; i < self->ListView2->count(); ++i)
                self->ListView2->item(i)->setToolTip(outcome->failed[i]);
            QString sum = QStringLiteral("成功 %1 条，失败 %2 条").arg(outcome->succeeded.size()).arg(outcome->failed.size());
            // Blank rows are counted apart from successes and failures, and are mentioned only
            // when there were some.
            if (outcome->blankRows > 0)
                sum += QStringLiteral("，跳过空行 %1 行").arg(outcome->blankRows);
            self->LB_Summary->setText(sum + QStringLiteral("。"));
            self->ProgressBar1->setValue(0);
            self->ProgressBar1->hide();
            self->running_ = false;
            HideWaitStep(self);
        });
        running.reset();
    });
}

// Writes the lines of a result list to a fixed file name in the program's folder and opens that
// file. An empty list does nothing, and a failed write shows its reason and opens nothing.
void TFrm_AA_InputData1::exportList(QListWidget *list, const QString &fileName)
{
    if (list->count() == 0)
        return;
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    const QString file = AppPath + "/" + fileName;
    const QString why = imp::ExportResultLines(file, lines);
    if (!why.isEmpty()) {
        ShowInfo(why);
        return;
    }
    OpenFile(file);
}

void TFrm_AA_InputData1::N1Click() { exportList(ListView3, QStringLiteral("InSuccessInfo.txt")); }
void TFrm_AA_InputData1::N2Click() { exportList(ListView2, QStringLiteral("InErrorInfo.txt")); }

// Makes the wizard available by name to the window registry. The kind is set between construction
// and exec, since the first show reads it; a missing argument gives kind 0. The window lives on
// the stack for the length of the modal call, and the answer is false however it was closed.
void RegisterImport()
{
    RegisterModalWindow(QStringLiteral("TFrm_AA_InputData1"), [](QWidget *owner, const QVariantMap &args) {
        TFrm_AA_InputData1 w(owner);
        w.ImportKind = args.value(QStringLiteral("kind")).toInt();
        w.exec();
        return false;
    });
}
