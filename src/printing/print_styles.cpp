/*
 * Keeps the print styles' template files and their pr_printcfg rows in step. A style type leads to
 * its fixed naming data, file names become paths under the Print and Print_bak folders of AppPath,
 * and templates are copied in, out or back from a sample. Path helpers answer an unusable name or
 * type with an empty string, so callers test for that before touching the disk. New content is
 * first written to a ".part" file beside its target and then swapped in. Adding or deleting a
 * style changes the row first, and the template is placed or removed only after that succeeded.
 */
#include "print_styles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/conn_pool.h"
#include "core/globals.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/storage_reason.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"
#include "platform/files/file_swap.h"
#include "platform/files/folder_access.h"

const QVector<PrintStyleKind> &PrintStyleKinds()
{
    // PrintStyleKindOf uses the flag as an index, so each entry must stand at the position equal
    // to its flag; a new type goes at the end.
    static const QVector<PrintStyleKind> kinds{
        {0, QStringLiteral("送货单"), QStringLiteral("ss_sale"), QStringLiteral("Sample_Sale.rpt")},
        {1, QStringLiteral("送货对账单"), QStringLiteral("ss_account"), QStringLiteral("Sample_Account.rpt")},
        {2, QStringLiteral("出库对账单"), QStringLiteral("ss_outdetail"), QStringLiteral("Sample_OutDetail.rpt")},
        {3, QStringLiteral("入库单"), QStringLiteral("pp_inbill"), QStringLiteral("Sample_InBill.rpt")},
        {4, QStringLiteral("入库对账单"), QStringLiteral("pp_indetail"), QStringLiteral("Sample_InDetail.rpt")},
    };
    return kinds;
}

// Gives null for a flag outside the list, such as -1 or 5. The pointer leads into the static list,
// so it stays valid and the caller must not free it.
const PrintStyleKind *PrintStyleKindOf(int flag)
{
    const QVector<PrintStyleKind> &k = PrintStyleKinds();
    return flag >= 0 && flag < k.size() ? &k[flag] : nullptr;
}

// The name gets appended to a folder path, so separators and the dot references are refused:
// "a.rpt" passes, "../a.rpt" fails at the slash. Control characters and blank names fail too.
bool IsPlainFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString StyleTemplatePath(const QString &printFile)
{
    return IsPlainFileName(printFile) ? AppPath + QStringLiteral("/Print/") + printFile : QString();
}

QString SampleTemplatePath(int flag)
{
    const PrintStyleKind *k = PrintStyleKindOf(flag);
    return k ? AppPath + QStringLiteral("/Print_bak/") + k->sample : QString();
}

// Type 3 with curno 7 gives "pp_inbill7.rpt"; an unknown type gives an empty string.
QString NewStyleFileName(int flag, int curno)
{
    const PrintStyleKind *k = PrintStyleKindOf(flag);
    return k ? k->prefix + QString::number(curno) + QStringLiteral(".rpt") : QString();
}

QString ExportFileNameFor(const QString &styleName)
{
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    QString s = styleName;
    for (QChar &c : s)
        if (bad.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    s = s.trimmed();
    // A name of dots alone would make a hidden file or a folder reference.
    bool onlyDots = true;
    // An empty name never enters this loop, so it keeps onlyDots true and gets the substitute name
    // as well.
    for (const QChar c : std::as_const(s))
        onlyDots = onlyDots && c == QLatin1Char('.');
    if (onlyDots)
        s = QStringLiteral("样式");
    return s + QStringLiteral(".rpt");
}

QString MissingTemplateText(const QString &printFile)
{
    return QStringLiteral("样式文件不存在或丢失！\r\n文件：Print/") + printFile;
}

// Returns an empty string or the failure text. A copy that breaks off has touched only the part
// file, which is removed, so the target keeps its old content.
QString CopyFileOver(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    QString e = files::copyFileSynced(source, part);
    if (e.isEmpty())
        e = files::replaceFile(part, target);
    if (!e.isEmpty())
        QFile::remove(part);
    return e;
}

// Every outcome is a text to show, success included, so an empty result must not be expected as
// the sign of success.
QString RestoreDefaultStyle(int flag, const QString &printFile)
{
    if (printFile.isEmpty())
        return QStringLiteral("请选择您要恢复的样式！");
    const QString sample = SampleTemplatePath(flag);
    // An unknown type yields an empty sample path and ends here too, its message then naming the
    // folder without a file.
    if (sample.isEmpty() || !QFileInfo(sample).isFile())
        return QStringLiteral("样式文件不存在或丢失！\r\n文件：Print_bak/")
               + (PrintStyleKindOf(flag) ? PrintStyleKindOf(flag)->sample : QString());
    const QString target = StyleTemplatePath(printFile);
    if (target.isEmpty())
        return QStringLiteral("恢复失败！\r\n原因：样式文件名称无效：") + printFile;
    // Comes before the copy because the part file is written into this same folder.
    files::makeGrantedPath(AppPath + QStringLiteral("/Print"));
    const QString e = CopyFileOver(sample, target);
    if (!e.isEmpty())
        return QStringLiteral("恢复失败！\r\n原因：") + FileWriteReason(target, e);
    return QStringLiteral("恢复成功！");
}

// As with RestoreDefaultStyle, success is also reported as a text.
QString ExportStyleTemplate(const QString &printFile, const QString &target)
{
    const QString source = StyleTemplatePath(printFile);
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return MissingTemplateText(printFile);
    if (IsProgramDatabaseFile(target))
        return QStringLiteral("导出失败！\r\n原因：不能覆盖程序的数据库文件");
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return QStringLiteral("导出成功！"); // the file is already there
    const QString e = CopyFileOver(source, target);
    if (!e.isEmpty())
        return QStringLiteral("导出失败！\r\n原因：") + FileWriteReason(target, e);
    return QStringLiteral("导出成功！");
}

// One above the highest number: 7 gives 8. No row, or a null curno that reads as 0, gives 1.
int NextStyleCurNo(const db::MemTable &maxNo)
{
    if (!maxNo.isActive() || maxNo.rowCount() == 0)
        return 1;
    return maxNo.value(0, QStringLiteral("curno")).toInt() + 1;
}

// Returns an empty string once both row and template are in place. The slow, failure-prone copy
// runs before the insert, leaving only the swap to be undone for.
QString InsertPrintStyle(const NewPrintStyle &s, db::MemTable &saved)
{
    const QString target = StyleTemplatePath(s.fileName);
    if (target.isEmpty())
        return QStringLiteral("保存失败！");
    files::makeGrantedPath(AppPath + QStringLiteral("/Print"));
    // The template waits beside its place until the row is in.
    const QString part = target + QStringLiteral(".part");
    if (!files::copyFileSynced(s.source, part).isEmpty()) {
        QFile::remove(part);
        return QStringLiteral("保存失败！");
    }
    // The values are joined into SQL text, so every string has to pass through here; only the
    // numbers are appended bare.
    auto q = [](const QString &t) { return "'" + SqlQuote(t) + "'"; };
    const QString fields = QStringLiteral("stylename,DefaultName,MydefineName,remark,PrintFile,curno,flag,defaultstyle");
    // The order must match the column list above it.
    const QString values = q(s.styleName) + "," + q(s.caption) + "," + q(s.title) + "," + q(s.remark) + ","
                           + q(s.fileName) + "," + QString::number(s.curNo) + "," + QString::number(s.flag) + ","
                           + (s.isDefault ? "1" : "0");
    // Matches on name and type together, so the same style name under another type does not count
    // as a duplicate.
    const QString duplicate = "stylename=" + q(s.styleName) + " and flag=" + QString::number(s.flag);
    const QString result = InsertRecord(1, &saved, QStringLiteral("pr_printcfg"), fields, values, duplicate,
                                        QStringLiteral("样式名称"), QStringLiteral("printcfgid"), 0, 0,
                                        QStringLiteral("pr_printcfg"), QStringLiteral("*"));
    if (!result.isEmpty()) {
        QFile::remove(part);
        return result;
    }
    const QString e = files::replaceFile(part, target);
    if (!e.isEmpty()) {
        QFile::remove(part);
        // The new row would name a template that never arrived, so it is taken out again by the
        // key read back into saved.
        if (saved.rowCount() > 0)
            DeleteRecord(QStringLiteral("pr_printcfg"),
                         "printcfgid=" + QString::number(saved.value(0, QStringLiteral("printcfgid")).toLongLong()));
        // Closed so that the caller does not go on with the row just withdrawn.
        saved.close();
        return QStringLiteral("保存失败！\r\n原因：") + e;
    }
    return QString();
}

// An empty result means the row is gone; the template may still be there, since a file left behind
// is not reported.
QString DeletePrintStyle(int printCfgId, const QString &printFile)
{
    const QString result = DeleteRecord(QStringLiteral("pr_printcfg"), "printcfgid=" + QString::number(printCfgId));
    if (!result.isEmpty())
        return result;
    const QString path = StyleTemplatePath(printFile);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    // Counted after the row's deletion, so 0 means that no style uses the file any more; before
    // it, the style's own row would make it 1.
    db::MemTable others(QStringLiteral("others"));
    LoadDataSet(others, 2, QStringLiteral("pr_printcfg"), QStringLiteral("count(1) as n"), QString(), 0,
                "PrintFile='" + SqlQuote(printFile) + "'");
    // Unknown (the count failed) or still used by another style: the file stays.
    if (others.rowCount() == 1 && others.value(0, QStringLiteral("n")).toInt() == 0)
        QFile::remove(path);
    return QString();
}
