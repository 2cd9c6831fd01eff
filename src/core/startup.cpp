#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <utility>

#include "WaitLoading1.h"
#include "conn_pool.h"
#include "db_log_line.h"
#include "data_module.h"
#include "error_log.h"
#include "globals.h"
#include "info_box.h"
#include "load_dataset.h"
#include "storage_reason.h"
#include "platform/db/connection.h"
#include "platform/db/db_file.h"
#include "platform/db/db_error.h"
#include "platform/db/file_faults.h"
#include "platform/db/file_sharing.h"
#include "platform/files/ini_file.h"
#include "platform/memory/freed_memory.h"
#include "platform/worker/running_work.h"
#include "platform/worker/worker.h"
#include "text_routines.h"
#include "wait_reason.h"

std::function<void()> StartupLoginDialog;
std::function<void()> StartupCompanyInfoDialog;
std::function<void()> StartupCreateMainWindow;
std::function<void()> StartupClearLeftovers;

void InitAppGlobals()
{
    KeepFreedMemory();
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
    WaitTextHeldFile = QStringLiteral("数据文件正在维护（恢复、压缩或修复），请稍候......");
    WaitTextBusyFile = QStringLiteral("数据文件正被其他程序使用，请稍候......");
    // Work that waits for a file another program holds says why in its wait box.
    InstallWaitReasons();
    // A fault of the program met in the database layer (a wait on its own transaction) is logged.
    InstallDbLogLine();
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

namespace {

// Why a folder or file cannot be written, in the operator's words.
QString writeRefusalReason(int err)
{
    switch (err) {
    case EACCES: return QStringLiteral("当前用户没有写入权限");
    case EROFS: return QStringLiteral("所在磁盘为只读");
    case EPERM: return QStringLiteral("已被设为不可修改");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

struct StartFile
{
    QString path;
    QString what; // its kind, in the messages
    QString definition;
};

QList<StartFile> startFiles()
{
    return {{DataFilePath(), QStringLiteral("数据文件"), DbConnDefName},
            {GridCfgFilePath(), QStringLiteral("表格文件"), GridCfgConnDefName},
            {UpdateCfgFilePath(), QStringLiteral("更新文件"), UpdateCfgConnDefName}};
}

bool writable(const QString &path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

// What the engine's recovery of a cut write needs of `file`: to write the file and its journal and
// to remove the journal from the folder. The first path it may not write and why; empty when
// none is refused.
std::pair<QString, int> refusedForPlayBack(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return {folder, errno};
    for (const QString &f : {file, file + "-journal"})
        if (::access(QFile::encodeName(f).constData(), R_OK | W_OK) != 0 && errno != ENOENT)
            return {f, errno};
    return {};
}

} // namespace

QString UnfinishedWriteMessage(const QString &file, const QString &what, const QString &refused, int err)
{
    const QString reason = err ? writeRefusalReason(err) : QStringLiteral("无法写入");
    const QString advice = err == EROFS
                               ? QStringLiteral("请把程序文件夹（连同其中的全部文件）放到可写入的磁盘上，再从那里启动程序")
                               : QStringLiteral("请为当前用户开放该位置的写入权限，再重新启动程序");
    return what + QStringLiteral("有一次被中断的写入（断电或程序被强行结束时留下），须撤销后才能使用，但现在无法撤销！\r\n文件：")
           + QDir::toNativeSeparators(file) + QStringLiteral("\r\n无法写入：") + QDir::toNativeSeparators(refused)
           + QStringLiteral("\r\n原因：") + reason + QStringLiteral("\r\n建议：") + advice
           + QStringLiteral("，启动时会自动撤销这次写入。请勿删除或移动") + what + QStringLiteral("旁的任何文件。");
}

bool CheckWritableFiles()
{
    // Found before anything starts: the rollback journal, the error log and every save need to
    // write there, and a program that came up would fail only at its first write. A file with a
    // write cut short says so first: it cannot be read until the write is undone.
    const QList<StartFile> files = startFiles();
    const QString folder = QDir::toNativeSeparators(AppPath);
    if (::access(QFile::encodeName(AppPath).constData(), W_OK | X_OK) != 0) {
        const int err = errno;
        for (const StartFile &f : files)
            if (db::hasRollbackJournal(f.path)) {
                ShowInfo(UnfinishedWriteMessage(f.path, f.what, AppPath, err));
                return false;
            }
        ShowInfo(QStringLiteral("程序文件夹无法写入！\r\n位置：") + folder + QStringLiteral("\r\n原因：")
                 + writeRefusalReason(err) + QStringLiteral("\r\n建议：请为当前用户开放该文件夹的写入权限后重新启动。"));
        return false;
    }
    for (const StartFile &f : files) {
        if (db::hasRollbackJournal(f.path)) {
            const auto [refused, err] = refusedForPlayBack(f.path);
            if (!refused.isEmpty()) {
                ShowInfo(UnfinishedWriteMessage(f.path, f.what, refused, err));
                return false;
            }
        }
        // The write-ahead log counts only for a file still in that mode (its switch back folds
        // the log into the file); beside a file with the rollback journal a log or its index is
        // a stale leftover the engine never writes, and never stops a start.
        QStringList needed{f.path};
        if (db::markedForWriteAheadLog(f.path))
            needed << f.path + "-wal";
        for (const QString &path : needed) {
            if (path != f.path && !QFile::exists(path))
                continue;
            if (!writable(path)) {
                const int err = errno;
                ShowInfo(f.what + QStringLiteral("无法写入！\r\n文件：") + QDir::toNativeSeparators(path)
                         + QStringLiteral("\r\n原因：") + writeRefusalReason(err)
                         + QStringLiteral("\r\n建议：请取消该文件的只读属性，或为当前用户开放写入权限后重新启动。"));
                return false;
            }
        }
    }
    return true;
}

QString SharedFileInUseMessage(const QString &file, const QString &what)
{
    return what + QStringLiteral("仍是旧版本使用的预写日志方式，须改回回滚日志方式后才能使用，但它正被其他程序使用！\r\n文件：")
           + QDir::toNativeSeparators(file) + QStringLiteral("\r\n建议：请先关闭本机和其他电脑上使用该") + what
           + QStringLiteral("的程序（包括旧版本的程序），再重新启动。");
}

namespace {

// A file that holds no data of this program (empty, or another program's database).
QString noProgramDataMessage(const StartFile &f, const QString &reason)
{
    return f.what + QStringLiteral("中没有本程序的数据！\r\n文件：") + QDir::toNativeSeparators(f.path)
           + QStringLiteral("\r\n原因：") + reason + QStringLiteral("\r\n建议：请确认程序文件夹中的") + f.what
           + QStringLiteral("是本程序的文件，或用最近的备份恢复它。");
}

// Why the start stops on a file whose open failed with the engine's `reason`, in the program's
// words; empty when the engine itself is at fault.
QString fileStateMessage(const StartFile &f, const QString &reason)
{
    const db::StorageFault fault = db::storageFaultOf(reason);
    if (fault == db::StorageFault::Maintenance || fault == db::StorageFault::Busy)
        // Not the engine's fault: the file was held past the wait.
        return QStringLiteral("系统启动失败！\r\n原因：") + StorageReason(reason)
               + (fault == db::StorageFault::Maintenance ? QStringLiteral("\r\n建议：请等待数据维护完成后重新启动。")
                                                         : QStringLiteral("\r\n建议：请稍后重新启动。"));
    const QString named = QStringLiteral("\r\n文件：") + QDir::toNativeSeparators(f.path) + QStringLiteral("\r\n原因：");
    if ((fault == db::StorageFault::ReadOnly || fault == db::StorageFault::CantOpen) && db::hasRollbackJournal(f.path)) {
        const auto [refused, err] = refusedForPlayBack(f.path);
        return UnfinishedWriteMessage(f.path, f.what, refused.isEmpty() ? f.path : refused, err);
    }
    if (fault == db::StorageFault::Damaged)
        return f.what + QStringLiteral("已损坏，或不是数据库文件！") + named + reason
               + QStringLiteral("\r\n建议：请用最近的备份恢复该文件，或联系软件服务人员。");
    if (reason.contains(QLatin1String("no such table")) || reason.contains(QLatin1String("no such column")))
        return noProgramDataMessage(f, reason);
    if (fault != db::StorageFault::None)
        return f.what + QStringLiteral("无法打开！") + named + StorageReason(reason)
               + QStringLiteral("\r\n建议：请检查该文件所在的磁盘后重新启动。");
    return QString();
}

bool probeDbEngine()
{
    const QList<StartFile> files = startFiles();
    // Before any other look: what a write cut short (a power cut, a killed program, on this PC or
    // another one sharing the folder) left beside a file is played back by the engine's own
    // recovery on a read-write open; a read-only connection cannot do it and answers that the file
    // is read-only. A file an earlier version left in write-ahead-log mode is switched back here.
    for (const StartFile &f : files)
        try {
            db::playBackCutWrite(f.path);
        } catch (const db::SharedFileInWalMode &) {
            // Not the engine's fault: another program keeps the file in the mode it must leave.
            ShowInfo(SharedFileInUseMessage(f.path, f.what));
            return false;
        } catch (const db::StaleSideFile &e) {
            ShowInfo(StaleSideFileMessage(e, f.what));
            return false;
        } catch (const std::exception &e) {
            // The data file's faults stop the start here, told by what they are; those of the
            // other files only when their cut write cannot be undone (anything else of theirs is
            // told where they are used).
            const QString reason = QString::fromUtf8(e.what());
            const db::StorageFault fault = db::storageFaultOf(reason);
            const bool cut = (fault == db::StorageFault::ReadOnly || fault == db::StorageFault::CantOpen)
                             && db::hasRollbackJournal(f.path);
            if (&f == &files.first() || cut) {
                const QString message = fileStateMessage(f, reason);
                ShowInfo(message.isEmpty() ? QStringLiteral("当前操作系统未安装数据库引擎！\r\n原因：") + reason : message);
                return false;
            }
        }
    const StartFile &data = files.first();
    QString reason;
    try {
        // A read-only look: an empty, damaged or foreign file must come through the probe
        // unchanged. Ours carries the schema version row.
        const QVariant version = db::scalarReadOnly(
            data.path, QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"));
        if (!version.isValid()) {
            ShowInfo(noProgramDataMessage(data, QStringLiteral("数据文件中没有数据库版本记录")));
            return false;
        }
        db::Connection conn(data.definition);
        conn.scalar(QStringLiteral("select count(1) from xt_accountset"));
    } catch (const db::SharedFileInWalMode &) {
        ShowInfo(SharedFileInUseMessage(data.path, data.what));
        return false;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown exception");
    }
    if (!reason.isEmpty()) {
        const QString message = fileStateMessage(data, reason);
        // The engine's message only when the engine itself cannot be used.
        ShowInfo(message.isEmpty() ? QStringLiteral("当前操作系统未安装数据库引擎！\r\n原因：") + reason : message);
        return false;
    }
    // The other files of the folder: one another program keeps in the mode it must leave stops
    // the start here, not at its first use. Any other fault of theirs is told where they are used.
    for (const StartFile &f : files.mid(1))
        try {
            db::Connection conn(f.definition);
        } catch (const db::SharedFileInWalMode &) {
            ShowInfo(SharedFileInUseMessage(f.path, f.what));
            return false;
        } catch (const std::exception &) {
        }
    return true;
}

} // namespace

bool ProbeDbEngine()
{
    // Off the user-interface thread: a file another program holds (a restore on another PC) is
    // waited for under a wait box that says so; the messages come through the user-interface thread.
    bool ok = false;
    RunStartStep([&] { ok = probeDbEngine(); });
    return ok;
}

bool JoinWorkersBeforeExit(int limitMs, const std::function<void(int)> &endProcess)
{
    if (waitForWorkers(limitMs))
        return true;
    // One that cannot be joined (stuck on the network) ends the process here: the database is
    // safe as after any abrupt end, but the run did not end cleanly and must not say so.
    const QStringList works = RunningWorkNames();
    WriteErrorLog(0, -1, -1, QStringLiteral("X_10000"),
                  QStringLiteral("退出系统时仍有后台线程在%1秒内未结束，程序已被强行结束。").arg(limitMs / 1000)
                      + (works.isEmpty() ? QString() : QStringLiteral("未完成的操作：") + works.join(QStringLiteral("；"))));
    const int failed = EXIT_FAILURE;
    if (endProcess)
        endProcess(failed);
    else
        std::_Exit(failed);
    return false;
}

bool RunStartChecks()
{
    if (!CheckDataFiles())
        return false;
    if (!CheckWritableFiles())
        return false;
    try {
        Clt_DM1 = new TClt_DM1(qApp);
    } catch (const std::exception &e) {
        ShowInfo(QStringLiteral("系统启动失败！详细信息：") + QString::fromUtf8(e.what()));
        return false;
    }
    if (!ProbeDbEngine())
        return false;
    if (StartupClearLeftovers)
        RunStartStep(StartupClearLeftovers);
    return true;
}

int RunProgram(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // On every way out, closing the last connections folds the write-ahead log back into the
    // data file, so the program folder holds just the database files again. Every worker
    // thread is joined first: Qt's statics go when main returns, and a thread still ending
    // (its font caches, say) would tear down into freed memory.
    struct PoolCloser
    {
        ~PoolCloser()
        {
            if (JoinWorkersBeforeExit(10000))
                db::ConnectionPool::instance().clearDefinitions();
        }
    } poolCloser;
    try {
        InitAppGlobals();
        EnsureDeltaLists();
        SetApplicationTitle();
        if (!CheckSingleInstance())
            return 0;
        if (!RunStartChecks())
            return 0;
        // The login window arrives with the shell; without it the start ends here.
        if (!StartupLoginDialog)
            return 0;
        StartupLoginDialog();
        if (LoginOk) {
            RunStartStep([] { LoadDataSet(Clt_DM1->FDM_UserInfo, 0, "xt_userinfo", "username", "userinfoid asc", 1, ""); });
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
