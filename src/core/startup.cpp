#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <exception>

#include "conn_pool.h"
#include "data_module.h"
#include "globals.h"
#include "info_box.h"
#include "load_dataset.h"
#include "platform/db/connection.h"
#include "platform/files/ini_file.h"
#include "platform/worker/worker.h"
#include "text_routines.h"

std::function<void()> StartupLoginDialog;
std::function<void()> StartupCompanyInfoDialog;
std::function<void()> StartupCreateMainWindow;

void InitAppGlobals()
{
    SetBuiltInValues();
    AppPath = QCoreApplication::applicationDirPath();
    while (AppPath.endsWith('/') && AppPath.size() > 1)
        AppPath.chop(1);
    const QString runId = MakeRunId();
    WaitTextLoading = QStringLiteral("正在加载数据，请稍候......");
    WaitTextSaving = QStringLiteral("正在保存数据，请稍候......");
    WaitTextDeleting = QStringLiteral("正在删除数据，请稍候......");
    WaitTextGridCfg = QStringLiteral("正在配置表格，请稍候......");
    NoDataText = QStringLiteral("提示：当前没有可显示的数据！");
    CopyrightText = QStringLiteral("版权所有 © 澄枫软件");
    CopyrightTextLong = QStringLiteral("版权所有 © 澄枫软件 保留所有权利。本软件受著作权法保护。");
    SiteUrl = QStringLiteral("https://www.chengfengsoft.cn");
    const QString ver = VersionText(SoftVersion);
    DbConnDefName = runId + "_" + "Pool_Clt_DBName_" + ver;
    GridCfgConnDefName = runId + "_" + "Pool_Clt_GridCfg_" + ver;
    UpdateCfgConnDefName = runId + "_" + "Pool_Clt_UpdateCfg_" + ver;
    WaitTextBackup = QStringLiteral("正在备份数据，请稍候......");
    ProductTitle = QStringLiteral("澄枫混凝土送货单打印软件");
    BuildSharedListQueries();
}

void SetApplicationTitle()
{
    // No display name: once one is set, the toolkit appends it to every window title and
    // message box ("提示 — ..."), and a plant's own product name would never show alone.
    QApplication::setApplicationName(ProductTitle + VersionText(SoftVersion));
}

QString SingleInstanceLockPath()
{
    // In the user's own runtime folder (XDG_RUNTIME_DIR, else a private per-user folder that
    // the toolkit makes), so one running copy per user: a lock in the shared temporary folder
    // would stop every other user of the machine from starting.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QDir().mkpath(dir);
    }
    return dir + "/" + ProductTitle + VersionText(SoftVersion) + ".lock";
}

bool CheckSingleInstance()
{
    IniFile ini(AppPath + "/config.ini");
    if (ini.readInteger("Other", "MoreSoft", 0) != 0) {
        // One start is let through after a restore asked for it.
        ini.writeInteger("Other", "MoreSoft", 0);
        ini.save();
        return true;
    }
    // Held for the life of the process; named from the title so a copy in another folder
    // is refused as well.
    static QLockFile *lock = nullptr;
    if (lock)
        return true;
    auto *f = new QLockFile(SingleInstanceLockPath());
    f->setStaleLockTime(0);
    if (!f->tryLock(0)) {
        delete f;
        return false;
    }
    lock = f;
    return true;
}

bool CheckDataFiles()
{
    if (!QFile::exists(DataFilePath())) {
        ShowInfo(QStringLiteral("数据文件丢失！"));
        return false;
    }
    if (!QFile::exists(GridCfgFilePath())) {
        ShowInfo(QStringLiteral("表格文件丢失！"));
        return false;
    }
    if (!QFile::exists(UpdateCfgFilePath())) {
        ShowInfo(QStringLiteral("更新文件丢失！"));
        return false;
    }
    return true;
}

bool ProbeDbEngine()
{
    bool ok = false;
    try {
        db::Connection conn(DbConnDefName);
        // An empty or foreign file opens as a database without our tables.
        conn.scalar(QStringLiteral("select count(1) from xt_accountset"));
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!ok)
        ShowInfo(QStringLiteral("当前操作系统未安装数据库引擎！"));
    return ok;
}

int RunProgram(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // On every way out, closing the last connections folds the write-ahead log back into the
    // data file, so the program folder holds just the database files again.
    struct PoolCloser
    {
        ~PoolCloser()
        {
            waitForWorkers(10000);
            db::ConnectionPool::instance().clearDefinitions();
        }
    } poolCloser;
    try {
        InitAppGlobals();
        if (!DeltaInserts) {
            DeltaInserts = new QStringList;
            DeltaEdits = new QStringList;
            DeltaDeletes = new QStringList;
        }
        SetApplicationTitle();
        if (!CheckSingleInstance())
            return 0;
        if (!CheckDataFiles())
            return 0;
        try {
            Clt_DM1 = new TClt_DM1(qApp);
        } catch (const std::exception &e) {
            ShowInfo(QStringLiteral("系统启动失败！详细信息：") + QString::fromUtf8(e.what()));
            return 0;
        }
        if (!ProbeDbEngine())
            return 0;
        // The login window arrives with the shell; without it the start ends here.
        if (!StartupLoginDialog)
            return 0;
        StartupLoginDialog();
        if (LoginOk) {
            LoadDataSet(Clt_DM1->FDM_UserInfo, 0, "xt_userinfo", "username", "userinfoid asc", 1, "");
            if (CurUserRole.contains(QStringLiteral("管理员权限")) && Clt_DM1->FDM_UserInfo.rowCount() > 0
                && Clt_DM1->FDM_UserInfo.value(0, "username").toString().contains(QStringLiteral("澄枫"))
                && StartupCompanyInfoDialog)
                StartupCompanyInfoDialog();
            if (StartupCreateMainWindow) {
                StartupCreateMainWindow();
                QApplication::exec();
            }
        }
    } catch (const std::exception &e) {
        ShowInfo(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowInfo(QString());
    }
    return 0;
}
