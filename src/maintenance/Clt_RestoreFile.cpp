/*
 * Lets the user pick a backup file, has it verified on a worker, lists its contents with tick
 * boxes and restores the ticked ones. SpBtAddClick starts verify, which fills BackupEntries and
 * then the list through FillRestoreList; BitBtn4Click reads the ticks back with TickedEntries and
 * gives them to a second worker. A staging folder has to exist from the listing until the restore,
 * and done() clears it when the dialog ends. Once the data file has been replaced, the program
 * restarts.
 */
#include "Clt_RestoreFile.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "backup_data.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/wait_step.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "platform/ui/dialog_parts.h"

// Empty by default; SpBtAddClick then uses Qt's own file dialog. It gets the start folder and
// returns the chosen file, or an empty text for none.
std::function<QString(QWidget *, const QString &)> RestoreFileDialog;

namespace {
// The flag and path of an entry sit in hidden columns of its row, so TickedEntries can rebuild the
// entry from the row alone, even after other rows were removed. The numbers must match the order
// of the texts in FillRestoreList.
constexpr int kFlagColumn = 2;
constexpr int kPathColumn = 3;
const QColor kTicked(0xc9, 0xf4, 0xf4); // aqua, softened
}

TFrm_Clt_RestoreFile::TFrm_Clt_RestoreFile(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_RestoreFile"));
    setWindowTitle(QStringLiteral("数据恢复"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *panel1 = MakeDialogHeader(this, QStringLiteral(":/shell/restore.svg"), QStringLiteral("数据恢复"),
                                    QStringLiteral("1、选择备份文件；\n2、勾选需要恢复的数据文件和打印样式。"));
    panel1->setObjectName(QStringLiteral("DialogHeader"));
    panel1->setMinimumHeight(80);
    // Takes the last label found in the header, so MakeDialogHeader must create at least one, and
    // a label added after the hint text would be picked instead.
    LB_Msg = panel1->findChildren<QLabel *>().last();
    LB_Msg->setObjectName(QStringLiteral("LB_Msg"));
    root->addWidget(panel1);

    auto *panel3 = new QWidget(this);
    auto *tools = new QHBoxLayout(panel3);
    tools->setContentsMargins(14, 10, 14, 8);
    SpBtAdd = new QPushButton(QIcon(QStringLiteral(":/shell/folder.svg")), QStringLiteral("选择备份文件"), panel3);
    SpBtAdd->setObjectName(QStringLiteral("SpBtAdd"));
    SpBtAdd->setStyleSheet(PrimaryButtonStyle());
    SpeedButton2 = new QPushButton(QStringLiteral("删除"), panel3);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    for (QPushButton *b : {SpBtAdd, SpeedButton2})
        b->setAutoDefault(false);
    tools->addWidget(SpBtAdd);
    tools->addWidget(SpeedButton2);
    tools->addStretch(1);
    root->addWidget(panel3);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("备份文件"), QStringLiteral("说明"), QString(), QString()});
    ListView1->setColumnHidden(kFlagColumn, true);
    ListView1->setColumnHidden(kPathColumn, true);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAlternatingRowColors(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(24, 24));
    ListView1->setToolTip(QStringLiteral("请勾选您要恢复的文件"));
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView1->setColumnWidth(1, 90);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *listHolder = new QWidget(this);
    auto *ll = new QVBoxLayout(listHolder);
    ll->setContentsMargins(14, 0, 14, 10);
    ll->addWidget(ListView1);
    root->addWidget(listHolder, 1);

    AutoResfreshPop1 = new QMenu(this);
    N16 = AutoResfreshPop1->addAction(QStringLiteral("全选"));
    N18 = AutoResfreshPop1->addAction(QStringLiteral("全清"));
    N4 = AutoResfreshPop1->addAction(QStringLiteral("反选"));
    N16->setObjectName(QStringLiteral("N16"));
    N18->setObjectName(QStringLiteral("N18"));
    N4->setObjectName(QStringLiteral("N4"));
    auto tickAll = [this](int how) { // 0 all, 1 none, 2 invert
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = ListView1->topLevelItem(i);
            // Inverting a ticked row gives false, an unticked one true. For 1 both halves are
            // false, so every row is cleared.
            const bool on = how == 0 || (how == 2 && it->checkState(0) != Qt::Checked);
            it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    };
    connect(N16, &QAction::triggered, this, [tickAll] { tickAll(0); });
    connect(N18, &QAction::triggered, this, [tickAll] { tickAll(1); });
    connect(N4, &QAction::triggered, this, [tickAll] { tickAll(2); });
    // A scroll area reports this position relative to its viewport, so the viewport has to map it;
    // the list itself would be off by the height of the header.
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *it) { paintItem(it); });

    QHBoxLayout *buttons = nullptr;
    root->addWidget(MakeButtonBar(this, &buttons));
    BitBtn4 = AddBarButton(buttons, this, QStringLiteral("BitBtn4"), QStringLiteral("恢复(&O)"), true);
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), QStringLiteral("退出(&C)"));
    connect(SpBtAdd, &QPushButton::clicked, this, [this] { SpBtAddClick(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(494, 571);
}

TFrm_Clt_RestoreFile::~TFrm_Clt_RestoreFile() = default;

// Colours the two visible columns of a ticked row; an empty brush gives an unticked row its
// alternating colour back.
void TFrm_Clt_RestoreFile::paintItem(QTreeWidgetItem *it)
{
    const QBrush b = it->checkState(0) == Qt::Checked ? QBrush(kTicked) : QBrush();
    // setBackground() makes the list emit itemChanged, which is connected to this very method;
    // without the blocker it would call itself again.
    const QSignalBlocker block(ListView1);
    for (int c = 0; c < 2; ++c)
        it->setBackground(c, b);
}

void TFrm_Clt_RestoreFile::SpBtAddClick()
{
    // Cleared before the question, so after a cancelled choice the list is empty and BitBtn4Click
    // refuses to start.
    BackupEntries.clear();
    ListView1->clear();
    const QString folder = QDir(DefaultBackupFolder()).exists() ? DefaultBackupFolder() : QString();
    const QString file = RestoreFileDialog ? RestoreFileDialog(this, folder)
                                           : QFileDialog::getOpenFileName(this, QStringLiteral("选择备份文件"), folder,
                                                                          QStringLiteral("备份文件 (*.zip *.ZIP *.bak *.BAK)"));
    if (file.isEmpty())
        return;
    // Kept for the later restore. If the verification fails the list stays empty, so the path
    // alone restores nothing.
    BackupFilePath = file;
    verify(file);
}

// Verifies the file on a worker and fills the list from there. The entries are shared, since they
// must outlive this function.
void TFrm_Clt_RestoreFile::verify(const QString &file)
{
    auto entries = std::make_shared<QVector<RestoreEntry>>();
    QPointer<TFrm_Clt_RestoreFile> self(this);
    RunWindowWorker(
        this, QStringLiteral("正在验证备份文件，请稍候......"),
        [file, entries, self]() -> QString {
            QString r = VerifyBackupFile(file, *entries);
            if (r.isEmpty() && !entries->isEmpty()) {
                // Widgets may be touched only on the user-interface thread. The block writes r
                // through a reference, so the worker relies on runOnUi returning after the block
                // has run.
                runOnUi([&] {
                    if (!self)
                        return;
                    self->BackupEntries = *entries;
                    self->FillRestoreList();
                    // Makes a failed listing the worker's result, reported like a failed
                    // verification; it is empty when the list was filled.
                    r = self->ListMessage;
                });
            }
            return r;
        },
        [self](const QString &) {
            if (self)
                emit self->finishedWork();
        });
}

// Shows BackupEntries with everything ticked. A missing staging folder leaves its reason in
// ListMessage and the list as it was.
void TFrm_Clt_RestoreFile::FillRestoreList()
{
    ListMessage.clear();
    if (!QDir(StagingFolder()).exists()) {
        ListMessage = QStringLiteral("加装备份目录失败");
        return;
    }
    ListView1->clear();
    const QIcon dataIcon(QStringLiteral(":/shell/backup.svg")), templateIcon(QStringLiteral(":/shell/printer.svg"));
    for (const RestoreEntry &e : std::as_const(BackupEntries)) {
        auto *it = new QTreeWidgetItem(ListView1, {e.name, e.description, e.flag, e.path});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Checked);
        // Flag "0" marks a data file; any other value gets the print template's icon.
        it->setIcon(0, e.flag == QLatin1String("0") ? dataIcon : templateIcon);
        it->setToolTip(0, e.name);
        paintItem(it);
    }
}

QVector<RestoreEntry> TFrm_Clt_RestoreFile::TickedEntries() const
{
    QVector<RestoreEntry> out;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = ListView1->topLevelItem(i);
        if (it->checkState(0) == Qt::Checked)
            out.push_back({it->text(0), it->text(1), it->text(kFlagColumn), it->text(kPathColumn)});
    }
    return out;
}

// Removes the ticked rows from the list only; the backup file and BackupEntries are not touched.
void TFrm_Clt_RestoreFile::SpeedButton2Click()
{
    if (!AskYesNo(QStringLiteral("是否确定删除？"), this))
        return;
    // Runs backwards because taking a row moves the later ones up: with rows 1 and 2 ticked, a
    // forward loop would take 1, find the old 2 at index 1 and step past it.
    for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            delete ListView1->takeTopLevelItem(i);
}

// Restores the ticked entries after a warning that the present data will be overwritten.
void TFrm_Clt_RestoreFile::BitBtn4Click()
{
    if (ListView1->topLevelItemCount() == 0) {
        ShowInfo(QStringLiteral("请先选择备份文件！"));
        return;
    }
    const QVector<RestoreEntry> ticked = TickedEntries();
    if (ticked.isEmpty()) {
        ShowInfo(QStringLiteral("请勾选您需要恢复的备份文件！"));
        return;
    }
    if (!ui::okCancelBox(this, QStringLiteral("提示"),
                         QStringLiteral("只能用于同一个版本的数据恢复，不同版本的数据不能恢复\n\n★★特别提醒：该功能不可用于数据升级"
                                        "★★\n\n数据更新将会覆盖现有所有数据，确定继续吗？")))
        return;
    QPointer<TFrm_Clt_RestoreFile> self(this);
    // Written by the worker and read by the finish step after this function has returned, so both
    // are held by shared pointers and not as locals.
    auto replaced = std::make_shared<bool>(false);
    auto keptTemplates = std::make_shared<QString>();
    RunWindowWorker(
        this, QStringLiteral("正在恢复备份文件，请稍候......"),
        [ticked, file = BackupFilePath, replaced, keptTemplates] {
            return RestoreBackupFiles(ticked, file, replaced.get(), keptTemplates.get());
        },
        [self, replaced, keptTemplates](const QString &result) {
            if (!self)
                return;
            emit self->finishedWork();
            // A failure is shown and nothing was replaced; once the data file was, the program
            // restarts on it whatever else is said (a template that stayed out is named).
            if (!*replaced && !result.isEmpty())
                return;
            if (result.isEmpty())
                ShowInfo(QStringLiteral("恢复成功！系统将重启！")
                         + (keptTemplates->isEmpty() ? QString()
                                                     : QStringLiteral("\n\n恢复前的打印样式保存在“") + *keptTemplates
                                                           + QStringLiteral("”。")));
            // Closing a visible QDialog ends in done(), so the staging folder is cleared before
            // the restart.
            self->close();
            RestartAfterRestore();
        });
}

void TFrm_Clt_RestoreFile::done(int r)
{
    // However the window goes, the staged files go with it; a backup running meanwhile keeps its own.
    ClearStagingFolder();
    // Comes last: the base class hides the dialog and lets exec() return, and by then the folder
    // has been dealt with.
    QDialog::done(r);
}
