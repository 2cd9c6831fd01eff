#include "print_image_export.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/globals.h"
#include "core/wait_step.h"
#include "platform/db/mem_table.h"
#include "platform/format/date_parse.h"
#include "platform/format/delphi_format.h"
#include "platform/report/report_output.h"

namespace {

QString timestampName() { return formatDateTime(QStringLiteral("YYYYMMDDHHMMSS"), QDateTime::currentDateTime()); }

QString dateText(const QVariant &v)
{
    const QDateTime dt = parseLooseDateTime(v.toString());
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
}

// The bill's part of the file name, from its print row.
QString billName(const db::MemTable &d)
{
    auto text = [&](const char *field) { return d.value(0, QString::fromUtf8(field)).toString(); };
    QString name;
    if (d.hasField(QStringLiteral("送货日期")))
        name = text("单据编号") + "_" + dateText(d.value(0, QStringLiteral("送货日期"))) + "_" + text("工程名称") + "_"
               + text("车号");
    else if (d.hasField(QStringLiteral("入库日期")))
        name = text("单据编号") + "_" + dateText(d.value(0, QStringLiteral("入库日期"))) + "_" + text("厂商名称");
    if (name.isEmpty())
        name = timestampName();
    // A project or vehicle name with a path sign must not lose the bill's file.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\r\\n\\t]"));
    name.replace(unsafe, QStringLiteral("_"));
    return name;
}

} // namespace

QString ExportFileExtension(int imageType)
{
    static const char *const ext[] = {".jpg", ".pdf", ".png", ".bmp", ".gif", ".tif", ".xls", ".xlsx"};
    if (imageType < 0 || imageType > 7)
        return QString();
    return QString::fromLatin1(ext[imageType]);
}

QString ExportPagesAs(const report::PreparedPages &pages, int imageType, const QString &path)
{
    if (ExportFileExtension(imageType).isEmpty())
        return QString();
    try {
        // Written beside the target and put in its place whole, at the resolution of the
        // export's images: a failed export leaves the file that was there.
        return report::exportFile(pages, path, {}, 96);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString ExportBillImage(PrintRun &run, int rowNo, int pageNo, QString *written)
{
    QString dir = ExportImageDir;
    if (!dir.endsWith('/') && !dir.endsWith('\\'))
        dir += '/';
    if (!QDir().mkpath(dir))
        return QStringLiteral("无法创建导出路径：") + dir;
    report::Report &r = run.frxReport1;
    QString name;
    if (PrintFixed) {
        name = timestampName();
    } else {
        name = billName(run.FDM_PrintData1);
        r.prepare();
    }
    const QString ext = ExportFileExtension(ExportImageType);
    if (ext.isEmpty())
        return QString();
    const QString path = dir + QString::number(pageNo) + "_" + QString::number(rowNo) + "_" + name + ext;
    const QString error = ExportPagesAs(r.pages(), ExportImageType, path);
    if (!error.isEmpty())
        return QFileInfo(path).fileName() + "：" + error;
    if (written)
        *written = path;
    return QString();
}

namespace {

// Where the files went: the one file, or the folder and how many it received.
QString writtenText(const QStringList &files)
{
    if (files.isEmpty())
        return QString();
    if (files.size() == 1)
        return QStringLiteral("打印图片已导出到：\r\n") + QDir::toNativeSeparators(files[0]);
    return QStringLiteral("%1 个打印图片文件已导出到：\r\n").arg(files.size())
           + QDir::toNativeSeparators(QFileInfo(files[0]).absolutePath());
}

QString doneText(const QStringList &files, const QString &failed)
{
    const QString where = writtenText(files);
    if (failed.isEmpty())
        return where.isEmpty() ? QString() : QStringLiteral("导出成功！\r\n") + where;
    return QStringLiteral("导出打印图片失败：\r\n") + failed + (where.isEmpty() ? QString() : "\r\n" + where);
}

} // namespace

QString RunPrintImageExport(const PrintImageExportJob &job)
{
    if (job.bills.isEmpty())
        return QString();
    QString failed;
    QStringList files;
    if (PrintFixed) {
        QVector<int> ids;
        for (const SelectedBill &b : job.bills)
            ids << b.billId;
        PrintRun run;
        const QString result = PrepareSelectedBills(run, ids, job.dataSet, ExportStyleId, true);
        if (!result.isEmpty())
            return result;
        // Written here on the worker, as every bill's file below: a merged file of many bills
        // takes long, and the screen (and the lock) must not wait for it.
        QString path;
        failed = ExportBillImage(run, 1, job.pageNo, &path);
        if (!path.isEmpty())
            files << path;
        return doneText(files, failed);
    }
    // The highest selected row first, one file each; a file that cannot be written does not
    // stop the others. One report state for the job: the bills fit the same texts.
    PrintRun run;
    for (int i = int(job.bills.size()) - 1; i >= 0; --i) {
        const SelectedBill &b = job.bills[i];
        const QString result = PrintBill(0, b.billId, QString(), job.dataSet, 1, ExportStyleId, true, {}, &run);
        if (!result.isEmpty()) {
            const QString before = failed.isEmpty() ? writtenText(files) : doneText(files, failed);
            return before.isEmpty() ? result : result + "\r\n" + before;
        }
        QString error, path;
        error = ExportBillImage(run, b.viewRow + 1, job.pageNo, &path);
        if (!error.isEmpty())
            failed += error + "\r\n";
        if (!path.isEmpty())
            files << path;
    }
    return doneText(files, failed);
}

void ExportPrintImages(QWidget *mainWindow, const PrintImageExportJob &job, std::function<void()> done)
{
    RunWindowWorker(
        mainWindow, QStringLiteral("正在导出打印图片，请稍候......"), [job] { return RunPrintImageExport(job); },
        [done](const QString &) {
            if (done)
                done();
        });
}
