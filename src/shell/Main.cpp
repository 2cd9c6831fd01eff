#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Clt_LoginUser.h"
#include "XT_Welcome.h"
#include "calendar_texts.h"
#include "core/storage_reason.h"
#include "core/WaitLoading1.h"
#include "core/data_module.h"
#include "core/error_log.h"
#include "platform/db/connection.h"
#include "platform/db/file_faults.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "idle_lock.h"
#include "platform/files/ini_file.h"
#include "platform/ui/idle_time.h"
#include "platform/ui/message_box.h"
#include "platform/ui/mdi_tabs.h"
#include "platform/ui/ribbon.h"
#include "platform/worker/running_work.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/window_hold.h"
#include "platform/worker/worker.h"
#include "print_fields.h"
#include "startup_loading.h"
#include "tool_tasks.h"
#include "window_registry.h"

TFrm_Main *Frm_Main = nullptr;

#include "shell_registration.h"

namespace {

const QString kHome = QStringLiteral("导航窗口");
const QString kExitWaitText = QStringLiteral("正在等待未完成的操作结束后退出系统，请稍候......");

enum class Check { None, Right, Admin };

struct Item
{
    int tab;         // -1: application menu
    int group;
    const char *name;
    const char *caption;
    const char *icon;
    bool large;
    Check check;
    const char *right; // right code; refusal word; operation word
    const char *word;
    const char *op;
};

// Every item of the ribbon and the application menu, in display order.
const Item kItems[] = {
    {0, 0, "B_B_BaseList", "系统字典", "dict", true, Check::Right, "0100102", "系统字典", "浏览"},
    {0, 0, "B_B_MatchnoList", "配比模板", "matchno", true, Check::Right, "0102102", "配比模板", "浏览"},
    {0, 0, "B_B_CarList", "车辆目录", "truck", true, Check::Right, "0100202", "车辆目录", "浏览"},
    {0, 1, "B_B_DepartmentList", "部门目录", "department", true, Check::Right, "0100302", "部门目录", "浏览"},
    {0, 1, "B_B_StaffList", "员工目录", "staff", true, Check::Right, "0100402", "员工目录", "浏览"},
    {0, 2, "B_B_ProviderType", "厂商分类", "tree", true, Check::Right, "0102202", "厂商分类", "浏览"},
    {0, 2, "B_B_ProviderList", "厂商目录", "provider", true, Check::Right, "0102302", "厂商目录", "浏览"},
    {0, 2, "B_B_ProviderInput", "导入厂商", "import", true, Check::Right, "0102903", "导入厂商", "新增"},
    {0, 3, "B_B_CustomerType", "工程分类", "tree", true, Check::Right, "0100502", "工程分类", "浏览"},
    {0, 3, "B_B_CustomerList", "工程目录", "customer", true, Check::Right, "0100602", "工程目录", "浏览"},
    {0, 3, "B_B_CustomerInput", "导入工程", "import", true, Check::Right, "0100703", "导入工程", "新增"},
    {0, 4, "B_B_GoodsType", "产品分类", "tree", true, Check::Right, "0100802", "产品分类", "浏览"},
    {0, 4, "B_B_GoodsList", "产品目录", "goods", true, Check::Right, "0100902", "产品目录", "浏览"},
    {0, 4, "B_B_Input_Goods", "导入产品", "import", true, Check::Right, "0101003", "导入产品", "新增"},
    {0, 4, "B_B_KCTX", "库存提醒", "bell", true, Check::Right, "0102402", "库存提醒", "浏览"},
    {0, 5, "B_B_Close1", "退出系统", "exit", true, Check::None, "", "", ""},
    {1, 0, "B_Y_RKKD", "入库开单", "stockin", true, Check::Right, "0102502", "入库开单", "浏览"},
    {1, 0, "B_Y_RKCX", "入库查询", "stockquery", true, Check::Right, "0102602", "入库查询", "浏览"},
    {1, 1, "B_Y_NewShd", "送货开单", "newbill", true, Check::Right, "0101102", "送货开单", "浏览"},
    {1, 1, "B_Y_Input_Bill", "批量导入送货单", "importbill", true, Check::Right, "0101203", "导入送货单", "新增"},
    {1, 1, "B_Y_BillCx", "送货查询", "query", true, Check::Right, "0101302", "单据查询", "浏览"},
    {1, 2, "B_Y_Kchztj", "库存汇总统计", "stocksum", true, Check::Right, "0103002", "库存汇总统计", "浏览"},
    {1, 2, "B_Y_RKMXTJ", "入库明细统计", "chart", false, Check::Right, "0102702", "入库明细统计", "浏览"},
    {1, 2, "B_Y_RKHZTJ", "入库汇总统计", "chartsum", false, Check::Right, "0103302", "入库汇总统计", "浏览"},
    {1, 2, "B_Y_CKMXTJ", "出库明细统计", "chart", false, Check::Right, "0102802", "出库明细统计", "浏览"},
    {1, 2, "B_Y_CKHZTJ", "出库汇总统计", "chartsum", false, Check::Right, "0103202", "出库汇总统计", "浏览"},
    {1, 2, "B_Y_BillMxTj", "送货明细统计", "chart", false, Check::Right, "0101402", "送货明细统计", "浏览"},
    {1, 2, "B_Y_Shhztj", "送货汇总统计", "chartsum", false, Check::Right, "0103102", "送货汇总统计", "浏览"},
    {2, 0, "B_T_Wdsz", "我的设置", "mycfg", true, Check::None, "", "", ""},
    {2, 0, "B_T_Dypz", "打印配置", "printer", true, Check::Right, "0101502", "打印配置", "浏览"},
    {2, 1, "B_T_Bfpz", "备份配置", "bakcfg", true, Check::Admin, "", "", ""},
    {2, 1, "B_T_Bfrz", "备份日志", "baklog", true, Check::Admin, "", "", ""},
    {2, 1, "B_T_Sdbf", "手动备份", "backup", true, Check::Right, "0101603", "备份数据", "新增"},
    {2, 1, "B_T_Hfsj", "恢复数据", "restore", true, Check::Right, "0101703", "数据恢复", "新增"},
    {2, 1, "B_T_Yssj", "压缩数据", "compress", true, Check::Right, "0101803", "数据压缩", "新增"},
    {2, 1, "B_T_Xfsj", "修复数据", "repair", true, Check::None, "", "", ""},
    {2, 2, "B_T_Sxzjz", "刷新主键值", "key", false, Check::None, "", "", ""},
    {2, 2, "B_T_Sxspm", "刷新首拼码", "pinyin", false, Check::None, "", "", ""},
    {2, 2, "B_T_Sxdnsj", "刷新电脑时间", "clock", false, Check::None, "", "", ""},
    {2, 3, "B_T_Azml", "安装目录", "folder", false, Check::None, "", "", ""},
    {2, 3, "B_T_Cwrz", "错误日志", "errorlog", false, Check::None, "", "", ""},
    {2, 3, "B_T_Jsq", "计算器", "calc", false, Check::None, "", "", ""},
    {3, 0, "B_C_Cd", "层叠", "cascade", true, Check::None, "", "", ""},
    {3, 0, "B_C_Pp", "平铺", "tile", true, Check::None, "", "", ""},
    {3, 0, "B_C_Pltb", "排列图标", "arrange", true, Check::None, "", "", ""},
    {3, 0, "B_C_Qbgb", "全部关闭", "closeall", true, Check::None, "", "", ""},
    {3, 0, "B_C_Qbzxh", "全部最小化", "minall", true, Check::None, "", "", ""},
    {4, 0, "B_M_Update", "在线升级", "update", true, Check::None, "", "", ""},
    {4, 0, "B_M_Updatelog", "升级日志", "updatelog", true, Check::None, "", "", ""},
    {4, 0, "B_M_Zswj", "使用说明", "manual", true, Check::None, "", "", ""},
    {4, 1, "B_M_URL", "官方网站", "web", true, Check::None, "", "", ""},
    {4, 2, "B_M_About", "关于我们", "about", true, Check::None, "", "", ""},
    {-1, 0, "B_S_ConCfg", "公司信息", "company", true, Check::Admin, "", "", ""},
    {-1, 1, "B_S_SysSet", "系统设置", "syscfg", true, Check::Admin, "", "", ""},
    {-1, 1, "B_S_SysLog", "系统日志", "syslog", true, Check::Admin, "", "", ""},
    {-1, 2, "B_S_EditMyPWD", "更改登陆密码", "password", true, Check::None, "", "", ""},
    {-1, 2, "B_S_ChangeOP", "更换操作员", "switchuser", true, Check::None, "", "", ""},
    {-1, 2, "B_S_Lock", "离开锁定", "lock", true, Check::None, "", "", ""},
    {-1, 3, "B_S_Close2", "退出系统", "exit", true, Check::None, "", "", ""},
};

const char *const kTabs[] = {"基础数据", "业务", "工具", "窗口", "帮助"};

QIcon shellIcon(const char *name) { return QIcon(QStringLiteral(":/shell/%1.svg").arg(QLatin1String(name))); }

// Page links of the navigation window and the commands they run.
const std::pair<const char *, const char *> kPageLinks[] = {
    {"ShowForm_CSML", "B_B_ProviderList"}, {"ShowForm_RKKD", "B_Y_RKKD"},       {"ShowForm_RKCX", "B_Y_RKCX"},
    {"ShowForm_GCML", "B_B_CustomerList"}, {"ShowForm_SHKD", "B_Y_NewShd"},     {"ShowForm_RKMXTJ", "B_Y_RKMXTJ"},
    {"ShowForm_PLDRSHD", "B_Y_Input_Bill"}, {"ShowForm_SHCX", "B_Y_BillCx"},    {"ShowForm_CKMXTJ", "B_Y_CKMXTJ"},
    {"ShowForm_SHMXTJ", "B_Y_BillMxTj"},   {"ShowForm_XTSZ", "B_S_SysSet"},     {"ShowForm_WDSZ", "B_T_Wdsz"},
    {"ShowForm_DYPZ", "B_T_Dypz"},
};

// Runs fn on a key that reaches a modal dialog unhandled: a shortcut of the whole application
// does not fire while a modal dialog shadows the window that holds it.
class KeyOverDialogs : public QObject
{
public:
    KeyOverDialogs(Qt::Key key, QObject *parent, std::function<void()> fn) : QObject(parent), key_(key), fn_(std::move(fn)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && o->isWidgetType() && QApplication::activeModalWidget()) {
            const auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == key_ && k->modifiers() == Qt::NoModifier && !k->isAutoRepeat()) {
                fn_();
                return true;
            }
        }
        return false;
    }

private:
    Qt::Key key_;
    std::function<void()> fn_;
};

} // namespace

TFrm_Main::TFrm_Main(QWidget *parent) : QMainWindow(parent)
{
    InitShellResources();
    Frm_Main = this;
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(ProductTitle + VersionText(SoftVersion));
    setWindowIcon(shellIcon("navigator"));
    BuildPrintFieldLists();

    dxRibbon1 = new ui::Ribbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    setMenuWidget(dxRibbon1);

    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    mdiArea = new QMdiArea(central);
    mdiArea->setObjectName(QStringLiteral("MDIClient"));
    mdiArea->setViewMode(QMdiArea::SubWindowView);
    mdiArea->setBackground(QColor(0xe4, 0xea, 0xf2));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lay->addWidget(mdiArea, 1);
    auto *tabHolder = new QWidget(central);
    tabHolder->setObjectName(QStringLiteral("TabStrip"));
    tabHolder->setStyleSheet(QStringLiteral(
        "QWidget#TabStrip { background: #e9eff7; border-top: 1px solid #c9d4e2; }"
        "QTabBar::tab { background: transparent; border: 1px solid transparent; border-top: none; padding: 3px 14px;"
        " margin-right: 2px; color: #3e4c5e; border-bottom-left-radius: 3px; border-bottom-right-radius: 3px; }"
        "QTabBar::tab:selected { background: #ffffff; color: #2f6cb8; border-color: #c9d4e2; font-weight: bold; }"
        "QTabBar::tab:hover:!selected { background: #dde7f4; }"));
    auto *tabLay = new QHBoxLayout(tabHolder);
    tabLay->setContentsMargins(4, 0, 4, 2);
    cxPageControl1 = new QTabBar(tabHolder);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setShape(QTabBar::RoundedSouth);
    tabLay->addWidget(cxPageControl1);
    tabLay->addStretch(1);
    lay->addWidget(tabHolder);
    setCentralWidget(central);
    tabs_ = new ui::MdiTabs(mdiArea, cxPageControl1, kHome, this);
    OpenMainTabHandler = [this](int selectFlag, const QString &caption) {
        if (selectFlag != 0)
            tabs_->selectTab(caption);
        else
            tabs_->removeTab(caption);
    };

    buildStatusBar();
    buildRibbon();

    ui::installIdleWatcher(); // counts input where the system's idle time is not available
    LockTM = new IdleLock(this);
    LockTM->onLock = [this] { LockNow(); };
    qApp->installEventFilter(new KeyOverDialogs(Qt::Key_F12, this, [this] { LockNow(); })); // as over the main window
    exitLimit_ = new QTimer(this);
    exitLimit_->setSingleShot(true);
    connect(exitLimit_, &QTimer::timeout, this, &TFrm_Main::askEndAnyway);
}

TFrm_Main::~TFrm_Main()
{
    OpenMainTabHandler = nullptr;
    if (Frm_Main == this)
        Frm_Main = nullptr;
}

void TFrm_Main::addCommand(const QString &name, std::function<void()> fn)
{
    commands_.insert(name, std::move(fn));
    commandOrder_ << name;
}

QStringList TFrm_Main::CommandNames() const { return commandOrder_; }

bool TFrm_Main::RunCommand(const QString &itemName)
{
    const auto it = commands_.constFind(itemName);
    if (it == commands_.constEnd())
        return false;
    it.value()();
    return true;
}

void TFrm_Main::buildStatusBar()
{
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet(QStringLiteral(
        "QStatusBar { background: #2f6cb8; color: #ffffff; } QStatusBar::item { border: none; }"
        "QStatusBar QLabel { color: #ffffff; padding: 2px 8px; border-right: 1px solid rgba(255,255,255,60); }"));
    for (int i = 0; i < 5; ++i) {
        statusPanels[i] = new QLabel(bar);
        statusPanels[i]->setObjectName(QStringLiteral("dxRibbonStatusBar1Panels%1").arg(i));
        statusPanels[i]->setTextFormat(Qt::PlainText);
        bar->addWidget(statusPanels[i]);
    }
    statusPanels[0]->setText(QStringLiteral("就绪"));
    statusPanels[1]->setCursor(Qt::PointingHandCursor);
    statusPanels[4]->setCursor(Qt::PointingHandCursor);
    QFont f = statusPanels[4]->font();
    f.setUnderline(true);
    statusPanels[4]->setFont(f);
    statusPanels[1]->installEventFilter(this);
    statusPanels[4]->installEventFilter(this);
    mdiArea->installEventFilter(this);
    setStatusBar(bar);
}

void TFrm_Main::buildRibbon()
{
    for (const char *t : kTabs)
        dxRibbon1->addTab(QString::fromUtf8(t));
    dxRibbon1->applicationButton()->setText(QStringLiteral("系统"));
    dxBarApplicationMenu1 = new QMenu(this);
    dxBarApplicationMenu1->setObjectName(QStringLiteral("dxBarApplicationMenu1"));
    dxBarApplicationMenu1->setStyleSheet(QStringLiteral(
        "QMenu { background: #ffffff; border: 1px solid #b8c4d3; padding: 6px 0; }"
        "QMenu::item { padding: 8px 36px 8px 14px; min-width: 150px; }"
        "QMenu::item:selected { background: #e3edfa; color: #1f2933; }"
        "QMenu::icon { padding-left: 10px; } QMenu::separator { height: 1px; background: #e1e6ed; margin: 4px 10px; }"));
    dxRibbon1->setApplicationMenu(dxBarApplicationMenu1);

    QHash<QString, ui::RibbonGroup *> groups;
    int lastMenuGroup = 0;
    for (const Item &it : kItems) {
        const QString name = QString::fromLatin1(it.name);
        const QString caption = QString::fromUtf8(it.caption);
        if (it.tab < 0) {
            if (it.group != lastMenuGroup)
                dxBarApplicationMenu1->addSeparator();
            lastMenuGroup = it.group;
            QAction *a = dxBarApplicationMenu1->addAction(shellIcon(it.icon), caption);
            a->setObjectName(name);
            connect(a, &QAction::triggered, this, [this, name] { RunCommand(name); });
            if (name == QLatin1String("B_S_Lock")) {
                a->setShortcut(QKeySequence(Qt::Key_F12));
                a->setShortcutContext(Qt::ApplicationShortcut);
                addAction(a);
            }
            continue;
        }
        const QString key = QString::number(it.tab) + "/" + QString::number(it.group);
        ui::RibbonGroup *g = groups.value(key);
        if (!g) {
            // Groups carry no caption but the statistics group.
            const QString gc = (it.tab == 1 && it.group == 2) ? QStringLiteral("统计") : QString();
            g = dxRibbon1->addGroup(it.tab, gc);
            groups.insert(key, g);
        }
        QToolButton *b = it.large ? g->addLargeButton(name, caption, shellIcon(it.icon))
                                  : g->addSmallButton(name, caption, shellIcon(it.icon));
        connect(b, &QToolButton::clicked, this, [this, name] { RunCommand(name); });
    }
    dxBarApplicationMenu1->addSeparator();
    dxRibbon1->setCurrentTab(0);

    // Each command: its check, then its action.
    auto guarded = [this](const Item &it, std::function<void()> action) {
        addCommand(QString::fromLatin1(it.name), [it, action] {
            if (it.check == Check::Right && !HasRight(QString::fromLatin1(it.right))) {
                ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), QString::fromUtf8(it.word),
                                          QString::fromUtf8(it.op)));
                return;
            }
            if (it.check == Check::Admin && !CurUserRole.contains(QStringLiteral("管理员权限"))) {
                ShowInfo(AdminOnlyRefusalText());
                return;
            }
            action();
        });
    };
    auto modal = [this](const QString &cls, QVariantMap args = {}) { return [this, cls, args] { runModal(cls, args); }; };
    auto mdi = [this](const QString &caption) { return [this, caption] { openMdi(caption); }; };
    auto treeList = [this](const char *key, const char *table, const char *caption) {
        return [this, key, table, caption] {
            runModal(QStringLiteral("TFrm_Clt_TreeList"),
                     {{"mode", 1}, {"keyColumn", QString::fromLatin1(key)}, {"table", QString::fromLatin1(table)},
                      {"caption", QString::fromUtf8(caption)}});
        };
    };
    auto import = [this](int kind) {
        return [this, kind] {
            SetIdleLockTimer(false);
            runModal(QStringLiteral("TFrm_AA_InputData1"), {{"kind", kind}});
            SetIdleLockTimer(true);
        };
    };
    auto saleReport = [this](const QString &caption, int m) {
        return [this, caption, m] { openMdi(caption, [m] { SaleReportMode = m; }); };
    };
    auto purchaseReport = [this](const QString &caption, int m) {
        return [this, caption, m] { openMdi(caption, [m] { PurchaseReportMode = m; }); };
    };
    auto bill = [this](const QString &caption, int kind) {
        return [this, caption, kind] {
            if (FindChildWindow(caption)) {
                BillWindowWasOpen = true;
                return;
            }
            openMdi(caption, [kind] { NewBillKind = kind; });
        };
    };
    QHash<QString, std::function<void()>> actions{
        {"B_B_BaseList",
         [this] {
             runModal(QStringLiteral("TFrm_AA_BaseList"));
             LoadDefaultValues(FDM_DefaultData);
         }},
        {"B_B_MatchnoList", modal(QStringLiteral("TFrm_AA_MatchnoModalList"))},
        {"B_B_CarList", modal(QStringLiteral("TFrm_AA_CarList"))},
        {"B_B_DepartmentList", modal(QStringLiteral("TFrm_Clt_DepartmentList"))},
        {"B_B_StaffList", mdi(QStringLiteral("员工目录"))},
        {"B_B_ProviderType", treeList("providertypeid", "aa_providertype", "厂商分类")},
        {"B_B_ProviderList", mdi(QStringLiteral("厂商目录"))},
        {"B_B_ProviderInput", import(2)},
        {"B_B_CustomerType", treeList("companytypeid", "aa_companytype", "工程分类")},
        {"B_B_CustomerList", mdi(QStringLiteral("工程目录"))},
        {"B_B_CustomerInput", import(1)},
        {"B_B_GoodsType", treeList("goodstypeid", "aa_goodstype", "产品分类")},
        {"B_B_GoodsList", mdi(QStringLiteral("产品目录"))},
        {"B_B_Input_Goods", import(0)},
        {"B_B_KCTX", modal(QStringLiteral("TFrm_XT_WarnList"))},
        {"B_B_Close1", [this] { close(); }},
        {"B_Y_RKKD", bill(QStringLiteral("入库开单"), 1)},
        {"B_Y_RKCX", mdi(QStringLiteral("入库查询"))},
        {"B_Y_NewShd", bill(QStringLiteral("送货开单"), 0)},
        {"B_Y_Input_Bill", import(3)},
        {"B_Y_BillCx", mdi(QStringLiteral("送货查询"))},
        {"B_Y_Kchztj", mdi(QStringLiteral("库存汇总统计"))},
        {"B_Y_RKMXTJ", purchaseReport(QStringLiteral("入库明细统计"), 0)},
        {"B_Y_RKHZTJ", purchaseReport(QStringLiteral("入库汇总统计"), 1)},
        {"B_Y_CKMXTJ", saleReport(QStringLiteral("出库明细统计"), 0)},
        {"B_Y_CKHZTJ", saleReport(QStringLiteral("出库汇总统计"), 1)},
        {"B_Y_BillMxTj", saleReport(QStringLiteral("送货明细统计"), 2)},
        {"B_Y_Shhztj", saleReport(QStringLiteral("送货汇总统计"), 3)},
        {"B_T_Wdsz", modal(QStringLiteral("TFrm_Clt_MyCfg"))},
        {"B_T_Dypz", modal(QStringLiteral("TFrm_PR_PrintCfgList"))},
        {"B_T_Bfpz",
         [this] {
             if (runModal(QStringLiteral("TFrm_Clt_BakCfg")) && Clt_DM1)
                 Clt_DM1->LoadBakCfg();
         }},
        {"B_T_Bfrz", modal(QStringLiteral("TFrm_Clt_BakLog"))},
        {"B_T_Sdbf",
         [] {
             if (ManualBackupHook)
                 ManualBackupHook();
             else
                 ShowInfo(NotOpenYetText);
         }},
        {"B_T_Hfsj", modal(QStringLiteral("TFrm_Clt_RestoreFile"))},
        {"B_T_Yssj", [this] { RunCompactTask(); }},
        {"B_T_Xfsj",
         [this] {
             RepairKind = 2;
             RunRepairTask();
         }},
        {"B_T_Sxzjz",
         [this] {
             RepairKind = 0;
             RunRepairTask();
         }},
        {"B_T_Sxspm",
         [this] {
             RepairKind = 1;
             RunRepairTask();
         }},
        {"B_T_Sxdnsj", [this] { RunClockSync(); }},
        {"B_T_Azml", [] { ShellOpen(AppPath, QStringLiteral("安装目录")); }},
        {"B_T_Cwrz", [] { OpenErrorLogFolder(); }},
        {"B_T_Jsq",
         [] {
             if (const QString failure = StartCalculator(); !failure.isEmpty())
                 ShowInfo(failure);
         }},
        {"B_C_Cd", [this] { mdiArea->cascadeSubWindows(); }},
        {"B_C_Pp", [this] { mdiArea->tileSubWindows(); }},
        {"B_C_Pltb",
         [this] {
             // Minimised children line up along the bottom of the area.
             int x = 0;
             const int h = mdiArea->viewport()->height();
             for (QMdiSubWindow *w : mdiArea->subWindowList(QMdiArea::CreationOrder))
                 if (w->isMinimized()) {
                     w->move(x, h - w->height());
                     x += w->width();
                 }
         }},
        {"B_C_Qbgb", [this] { CloseAllChildren(); }},
        {"B_C_Qbzxh", [this] { tabs_->minimiseAllButPinned(); }},
        {"B_M_Update",
         [this] {
             UpgradeWindowMode = 1;
             runModal(QStringLiteral("TFrm_PC_UpdateVer"));
         }},
        {"B_M_Updatelog", mdi(QStringLiteral("升级日志"))},
        {"B_M_Zswj", [] { OpenManual(); }},
        {"B_M_URL", [] { ShellOpen(SiteUrl, QStringLiteral("官方网站")); }},
        {"B_M_About", modal(QStringLiteral("TFrm_About"))},
        {"B_S_ConCfg",
         [this] {
             if (runModal(QStringLiteral("TFrm_Clt_UserInfo"), {{"mode", 1}})) {
                 ReloadOnly = true;
                 RunStartup();
             }
         }},
        {"B_S_SysSet",
         [this] {
             if (runModal(QStringLiteral("TFrm_Clt_SysCfg"))) {
                 ReloadOnly = true;
                 RunStartup();
             }
         }},
        {"B_S_SysLog", mdi(QStringLiteral("系统日志"))},
        {"B_S_EditMyPWD", modal(QStringLiteral("TFrm_Clt_UserChangePWD"))},
        {"B_S_ChangeOP", [this] { ChangeOperator(); }},
        {"B_S_Lock", [this] { LockNow(); }},
        {"B_S_Close2", [this] { close(); }},
    };
    for (const Item &it : kItems)
        guarded(it, actions.value(QString::fromLatin1(it.name)));
}

bool TFrm_Main::runModal(const QString &className, const QVariantMap &args)
{
    const ModalRunner runner = FindModalWindow(className);
    if (!runner) {
        ShowInfo(NotOpenYetText);
        return false;
    }
    return runner(this, args);
}

void TFrm_Main::openMdi(const QString &caption, const std::function<void()> &beforeCreate)
{
    if (FindChildWindow(caption))
        return;
    const MdiFactory factory = FindMdiWindow(caption);
    if (!factory) {
        ShowInfo(NotOpenYetText);
        return;
    }
    if (beforeCreate)
        beforeCreate();
    QWidget *w = factory(this);
    if (!w)
        return;
    QMdiSubWindow *sub = mdiArea->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (w->windowState() & Qt::WindowMaximized)
        sub->showMaximized();
    else
        sub->show();
    mdiArea->setActiveSubWindow(sub);
    AddChildTab();
}

bool TFrm_Main::FindChildWindow(const QString &caption) { return tabs_->findChild(caption); }

void TFrm_Main::AddChildTab() { tabs_->addTabForActiveChild(); }

void TFrm_Main::OpenCopyOfBill(int kind)
{
    // A host takes the copy source when it is made or its frame starts again, never later in a
    // worker; whatever no host took (the right was refused, no host of the kind answered) is
    // dropped here, so it never reaches a later note.
    struct DropPending
    {
        ~DropPending()
        {
            CopyFromSaleId = CopyFromSaleDetailId = 0;
            CopyFromPurchaseId = CopyFromPurchaseDetailId = 0;
        }
    } dropPending;
    BillWindowWasOpen = false;
    if (kind == 0)
        RunCommand(QStringLiteral("B_Y_NewShd"));
    else if (kind == 1)
        RunCommand(QStringLiteral("B_Y_RKKD"));
    if (!BillWindowWasOpen)
        return;
    NewBillKind = kind;
    QMdiSubWindow *sub = mdiArea->currentSubWindow();
    if (!sub || !sub->widget())
        return;
    for (QMenu *m : sub->widget()->findChildren<QMenu *>(QStringLiteral("Pop_CopyData")))
        for (QAction *a : m->actions())
            if (a->text().remove(QLatin1Char('&')) == QStringLiteral("复制单据")) {
                a->trigger();
                return;
            }
}

void OpenCopyOfBill(int kind)
{
    if (Frm_Main)
        Frm_Main->OpenCopyOfBill(kind);
}

bool TFrm_Main::eventFilter(QObject *o, QEvent *e)
{
    // While the exit waits: a dialog (a work's preview or message) that opens is created
    // disabled under the disabled main window, so the window is enabled as it shows; once no
    // dialog is open any more, the window is disabled again.
    if (exitWaitShown_ && !exitLock_ && (e->type() == QEvent::Show || e->type() == QEvent::Hide) && o->isWidgetType()) {
        auto *w = static_cast<QWidget *>(o);
        if (w->isWindow() && w->isModal()) {
            if (e->type() == QEvent::Show)
                showExitWait(true);
            else
                QTimer::singleShot(0, this, [this] { showExitWait(); });
        }
    }
    // Taken from the area's own resize: when the main window's comes (first show, maximise)
    // the area may not have its new size yet.
    if (o == mdiArea && e->type() == QEvent::Resize) {
        MainClientWidth = mdiArea->width();
        MainClientHeight = mdiArea->height();
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == statusPanels[1]) {
            ShellOpen(AppPath, QStringLiteral("安装目录"));
            return true;
        }
        if (o == statusPanels[4]) {
            ShellOpen(SiteUrl, QStringLiteral("官方网站"));
            return true;
        }
    }
    // The navigation window stays for the whole run.
    if (e->type() == QEvent::Close && !exiting_) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(o); sub && sub->windowTitle() == kHome) {
            e->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(o, e);
}

void TFrm_Main::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (started_)
        return;
    started_ = true;
    RunStartup();
}

void TFrm_Main::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    EnsureMinFormSize(this);
    static const int percent[5] = {10, 20, 30, 20, 20};
    for (int i = 0; i < 5; ++i)
        statusPanels[i]->setFixedWidth(qMax(40, width() * percent[i] / 100 - 6));
}

void TFrm_Main::SetIdleLockTimer(bool on) { LockTM->setEnabled(on); }

void TFrm_Main::RunStartup()
{
    const bool reloadOnly = ReloadOnly;
    QPointer<TFrm_Main> self(this);
    runWorker([self, reloadOnly] {
        if (!self)
            return;
        ShowWaitStep(self, WaitTextLoading);
        try {
            // Loaded into the worker's own tables and handed over on the user-interface thread:
            // the window may be freed while the worker runs, and its tables with it.
            db::MemTable sysSet{"FDM_SysSet"}, regUser{"FDM_RegUser"}, defaults{"FDM_DefaultData"};
            LoadSystemSettings(sysSet, regUser);
            if (!reloadOnly)
                LoadDefaultValues(defaults);
            runOnUi(self, [&] {
                self->FDM_SysSet.copyFrom(sysSet);
                self->FDM_RegUser.copyFrom(regUser);
                if (!reloadOnly) {
                    self->FDM_DefaultData.copyFrom(defaults);
                    self->OpenNavigationWindow();
                }
            });
            runOnUi(self, [&] { self->ShowCaptionAndStatus(); });
        } catch (...) {
        }
        HideWaitStep(self);
        // The warnings open a window: not above the lock, which may already have come.
        if (!reloadOnly)
            runOnUiWhenUncovered(self, [&] { self->ShowWarningsAtStart(); });
    });
}

void TFrm_Main::OpenNavigationWindow()
{
    tabs_->removeAllTabs();
    if (FindChildWindow(kHome))
        return;
    welcome_ = new TFrm_XT_Welcome;
    welcome_->runCommand = [this](const QString &link) {
        for (const auto &[page, command] : kPageLinks)
            if (link == QLatin1String(page)) {
                RunCommand(QString::fromLatin1(command));
                return;
            }
    };
    QMdiSubWindow *sub = mdiArea->addSubWindow(welcome_, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                             | Qt::WindowMinMaxButtonsHint);
    sub->setWindowIcon(shellIcon("navigator"));
    sub->installEventFilter(this);
    sub->showMaximized();
    mdiArea->setActiveSubWindow(sub);
    AddChildTab();
}

void TFrm_Main::ShowCaptionAndStatus()
{
    try {
        setWindowTitle(SoftName.trimmed().isEmpty() ? ProductTitle + VersionText(SoftVersion) : SoftName);
        statusPanels[1]->setText(QStringLiteral("安装目录：") + AppPath);
        const QDate today = QDate::currentDate();
        statusPanels[2]->setText(QStringLiteral("今天是：") + today.toString(QStringLiteral("yyyy-MM-dd")) + " "
                                 + WeekdayName(today) + " " + LunarDateText(today));
        statusPanels[3]->setText(CurUserName + "[" + CurUserRole + "]");
        statusPanels[4]->setText(QStringLiteral("官方网站：") + SiteUrl);
        for (QLabel *l : statusPanels)
            l->setToolTip(l->text());
        SetIdleLockTimer(true);
    } catch (...) {
    }
}

void TFrm_Main::ShowWarningsAtStart()
{
    IniFile ini(AppPath + "/config.ini");
    WarnType = ini.readInteger(QStringLiteral("Other"), QStringLiteral("warntype"), 1);
    // Only a registered list can be opened (a build without it starts without it).
    if (WarnType == 1 && HasRight(QStringLiteral("0102402")) && FindModalWindow(QStringLiteral("TFrm_XT_WarnList")))
        RunCommand(QStringLiteral("B_B_KCTX"));
}

void TFrm_Main::CloseAllChildren()
{
    // A window whose work runs refuses its close: said before asking, not after a Yes.
    for (QMdiSubWindow *sub : mdiArea->subWindowList())
        if (sub->windowTitle() != kHome && IsHeldOpen(sub)) {
            ShowInfo(QStringLiteral("【") + sub->windowTitle() + QStringLiteral("】的操作尚未完成，请稍后再关闭！"));
            return;
        }
    if (AskYesNo(QStringLiteral("是否确定全部关闭当前子窗口？"), this))
        tabs_->closeAllButPinned();
}

void TFrm_Main::closeEvent(QCloseEvent *e)
{
    if (exiting_) { // the exit sequence is ending the program
        e->accept();
        return;
    }
    e->ignore(); // the program ends only through the exit sequence
    RequestExit();
}

bool TFrm_Main::askOnTop(const QString &question)
{
    // Above whatever is open (the lock too, when the exit was chosen there); a window that a
    // finishing work would open meanwhile waits for the answer, so 是/否 stay on top and take
    // the first click. The wait boxes, always on top, go under it as under the lock.
    QWidget *over = exitLock_ ? exitLock_.data() : QApplication::activeModalWidget();
    return ui::coverQuestionBox(over ? over : this, QStringLiteral("询问"), question, [] { HideWaitBoxesUnderCover(); });
}

QWidget *TFrm_Main::exitWindow() const { return exitLock_ ? exitLock_.data() : const_cast<TFrm_Main *>(this); }

void TFrm_Main::RequestExit(QWidget *lock)
{
    if (exiting_ || exitWait_ != ExitWait::None)
        return;
    SetIdleLockTimer(false);
    const bool upgrade = !UpgraderPath.isEmpty() && QFile::exists(UpgraderPath) && !UpgradeCancelled;
    if (!lock && !upgrade && !askOnTop(QStringLiteral("是否确定退出系统？"))) {
        SetIdleLockTimer(true);
        return;
    }
    exitLock_ = lock;
    exitWait_ = lock ? ExitWait::FromLock : ExitWait::Asked;
    continueExit();
}

QString EndAnywayQuestion(const QStringList &works, int seconds)
{
    return QStringLiteral("以下操作已等待%1秒仍未结束：\r\n").arg(seconds) + works.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n是否不再等待，直接退出系统？");
}

QString ExitBackupFailureText(const QString &failure)
{
    QString reason;
    switch (db::storageFaultOf(failure)) {
    case db::StorageFault::Full: reason = QStringLiteral("磁盘空间已满"); break;
    case db::StorageFault::ReadOnly: reason = QStringLiteral("数据文件或备份文件夹为只读"); break;
    // Which program holds the file is not known here: it may be this one's own work.
    case db::StorageFault::Busy: reason = QStringLiteral("数据文件正被占用，未能复制"); break;
    case db::StorageFault::Io:
    case db::StorageFault::Maintenance:
    case db::StorageFault::Damaged:
    case db::StorageFault::CantOpen: reason = OperatorStorageReason(failure); break;
    case db::StorageFault::None: {
        // The failed step's own reason, without the step's name, which names its file.
        const QString mark = QStringLiteral("失败：");
        const qsizetype at = failure.lastIndexOf(mark);
        reason = (at >= 0 ? failure.mid(at + mark.size()) : QString()).trimmed();
        if (reason.contains(u'/') || reason.contains(u'\\'))
            reason.clear();
        break;
    }
    }
    QString text = QStringLiteral("备份失败！");
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n原因：") + reason;
    return text + QStringLiteral("\r\n详情已写入错误日志。");
}

// Runs again each time a window's work ends, until none runs.
void TFrm_Main::continueExit()
{
    if (exitWait_ == ExitWait::None || exiting_ || askingToEnd_)
        return; // a wait that is over, or the question about ending anyway is open
    // Under the lock a work whose data part is done is not waited for: what its last step
    // opens (a preview) never opens there, or stays under the lock where nobody can close it.
    if (RunningWorkCount(!exitLock_) > 0) {
        // Work cut off between its steps (a batch void between two bills) would leave nobody
        // knowing what changed; a work that never ends is asked about once the limit passes.
        if (!exitWaitShown_) {
            exitWaitShown_ = true;
            qApp->installEventFilter(this);
            exitLimit_->start(ExitWaitLimitMs);
        }
        showExitWait(); // again after each end: the work's own hide step took the shared box
        if (!exitRecheck_) {
            exitRecheck_ = true;
            AfterRunningWorkEnds(this, [this] {
                exitRecheck_ = false;
                continueExit();
            });
        }
        return;
    }
    goOnWithExit();
}

// The wait box over a disabled main window while no dialog is open. Qt disables a window's
// dialogs along with it, so while one is open (a work's preview, a message) the window stays
// enabled, the dialog's modality keeps input from it, and the box does not hide the dialog.
void TFrm_Main::showExitWait(bool dialogShowing)
{
    if (!exitWaitShown_)
        return;
    if (exitLock_) { // nothing opens under the lock but the exit's own question
        if (!askingToEnd_)
            ShowWaitStep(exitLock_, kExitWaitText);
        return;
    }
    const bool dialogOpen = dialogShowing || QApplication::activeModalWidget() != nullptr;
    if (Frm_WaitLoading1) {
        if (dialogOpen)
            HideWaitStep(nullptr);
        else
            ShowWaitStep(nullptr, kExitWaitText);
    }
    setEnabled(dialogOpen);
}

void TFrm_Main::endExitWait()
{
    exitLimit_->stop();
    if (!exitWaitShown_)
        return;
    exitWaitShown_ = false;
    qApp->removeEventFilter(this);
    HideWaitStep(exitWindow());
}

void TFrm_Main::askEndAnyway()
{
    if (exitWait_ == ExitWait::None || exiting_ || RunningWorkCount(!exitLock_) == 0)
        return;
    // A dialog open meanwhile (a work's preview) waits for the operator, not for a stuck work:
    // the question comes once it has been closed and the wait has lasted the limit again.
    // Under the lock the only dialog is the lock. Only works still running are named: one whose
    // data part is done is just opening its window, which the operator then closes.
    const QStringList running = RunningWorkNames();
    if (running.isEmpty() || (!exitLock_ && QApplication::activeModalWidget())) {
        exitLimit_->start(ExitWaitLimitMs);
        return;
    }
    askingToEnd_ = true;
    if (exitLock_)
        HideWaitStep(exitLock_); // the question goes over the lock, usable
    const QString question = EndAnywayQuestion(running, ExitWaitLimitMs / 1000);
    closeWhenWorksEnd(question, running);
    const bool end = askOnTop(question);
    askingToEnd_ = false;
    if (exitWait_ == ExitWait::None || exiting_)
        return;
    if (end) {
        // What still runs is cut off with the process; its end is written to the error log.
        goOnWithExit();
        return;
    }
    exitLimit_->start(ExitWaitLimitMs);
    continueExit(); // a work may have ended while the question was open
}

// The question about ending anyway is moot once the works it names have ended: it closes by
// itself (its 否, so the exit goes on as for any end of the wait), as nobody may be there to answer.
void TFrm_Main::closeWhenWorksEnd(const QString &question, const QStringList &works)
{
    AfterRunningWorkEnds(this, [this, question, works] {
        if (!askingToEnd_)
            return;
        const QStringList still = RunningWorkNames();
        if (std::any_of(works.begin(), works.end(), [&still](const QString &w) { return still.contains(w); })) {
            closeWhenWorksEnd(question, works);
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->text() == question)
                box->close();
    });
}

void TFrm_Main::goOnWithExit()
{
    endExitWait();
    // Typed input in an open window is asked about on every way out, even when an upgrade waits;
    // from the lock the question is the exit's own and goes over it.
    bool leave = true;
    {
        OpenAboveCovers above;
        leave = !ConfirmUnsavedInputHook || ConfirmUnsavedInputHook(this);
    }
    exitWait_ = ExitWait::None;
    if (!leave) {
        if (!exitLock_)
            SetIdleLockTimer(true);
        exitLock_ = nullptr; // kept under the lock: its dialog never went away
        return;
    }
    RunExitSequence();
}

void TFrm_Main::RunExitSequence()
{
    if (exiting_)
        return;
    exiting_ = true;
    SetIdleLockTimer(false);
    // Nothing opens any more, above the lock or not: a work that ends meanwhile leaves its
    // message or preview unopened. The exit's own wait box and message stand above.
    exitCover_ = std::make_unique<WindowCover>(true);
    exitWindow()->setEnabled(false); // from the lock: no second exit chosen meanwhile
    QPointer<TFrm_Main> self(this);
    runWorker([self] {
        bool backup = false;
        try {
            if (Clt_DM1) {
                Clt_DM1->LoadBakCfg();
                backup = Clt_DM1->B_flag0 == 1;
            }
        } catch (...) {
        }
        WaitTextBackup = backup ? QStringLiteral("正在备份数据，请稍候......") : QStringLiteral("正在退出系统，请稍候......");
        runOnUi(self, [&] {
            OpenAboveCovers above;
            ShowWaitStep(self->exitWindow(), WaitTextBackup);
        });
        QString backupFailure;
        try {
            if (backup && BackupOnExitHook)
                backupFailure = BackupOnExitHook();
        } catch (const std::exception &e) {
            backupFailure = QString::fromUtf8(e.what());
            WriteErrorLog(0, -1, -1, QStringLiteral("S_10000"), backupFailure);
        } catch (...) {
            backupFailure = QStringLiteral("备份失败！");
            WriteErrorLog(0, -1, -1, QStringLiteral("S_10000"), backupFailure);
        }
        // A wait the backup told (the file held) is over: the wait box no longer says why.
        db::endBusyWait();
        try {
            ClearTmpDir();
        } catch (...) {
        }
        runOnUi(self, [&] { HideWaitStep(self->exitWindow()); });
        runOnUi([backupFailure] {
            OpenAboveCovers above;
            // A failed backup never stops the exit, but the operator must not leave believing
            // the data was saved. The backup wrote its detail to the error log.
            if (!backupFailure.isEmpty())
                ShowInfo(ExitBackupFailureText(backupFailure));
            // exit(), not quit(): quit() first asks every window to close.
            QCoreApplication::exit(0);
            try {
                RunUpgrader();
            } catch (...) {
            }
        });
    });
}

void TFrm_Main::LockNow()
{
    // Not on its way out (F12 reaches a disabled window too), nor from the lock itself.
    if (exiting_ || exitWait_ != ExitWait::None || locked_)
        return;
    SetIdleLockTimer(false);
    // The lock is a cover (see ShowLoginDialog). Its exit runs from inside it, asked already
    // by the lock, and the lock stays up until the program ends.
    locked_ = true;
    const bool unlocked = ShowLoginDialog(3, this, [this](QWidget *lock) { RequestExit(lock); });
    locked_ = false;
    if (exiting_)
        return;
    if (unlocked) {
        ReloadOnly = true;
        RunStartup();
    }
}

void TFrm_Main::ChangeOperator()
{
    if (mdiArea->subWindowList().size() >= 2) {
        ShowInfo(QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"));
        return;
    }
    SetIdleLockTimer(false);
    if (ShowLoginDialog(2, this)) {
        ReloadOnly = true;
        RunStartup();
    } else {
        SetIdleLockTimer(true);
    }
}

void TFrm_Main::runTask(const QString &waitText, std::function<QString()> work)
{
    SetIdleLockTimer(false);
    QPointer<TFrm_Main> self(this);
    RunWindowWorker(this, waitText, std::move(work), [self](const QString &) {
        if (self)
            self->SetIdleLockTimer(true);
    });
}

void TFrm_Main::RunClockSync()
{
    runTask(QStringLiteral("正在刷新，请稍候......"), [] { return SyncClockFromTimeServer(); });
}

void TFrm_Main::RunRepairTask()
{
    if (!RepairDataHook) {
        ShowInfo(NotOpenYetText);
        return;
    }
    const int kind = RepairKind;
    runTask(QStringLiteral("正在处理，请稍候......"), [kind] { return RepairDataHook(kind); });
}

void TFrm_Main::RunCompactTask()
{
    if (!CompactDataFileHook) {
        ShowInfo(NotOpenYetText);
        return;
    }
    runTask(QStringLiteral("正在压缩，请稍候......"), [] { return CompactDataFileHook(); });
}
