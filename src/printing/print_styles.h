#pragma once
// Print styles without a window: the five style types with their file prefixes and sample
// templates, where a style's template lives, and the file work of the style list and editor
// (new style from a template, restoring the sample, exporting, deleting). Template files are
// only ever replaced through a temporary file in the target's folder and one rename, so a
// failed copy leaves the old template as it was; file names are only used when they name a
// plain file in the Print folder.
#include <QString>
#include <QVector>

namespace db { class MemTable; }

struct PrintStyleKind
{
    int flag = 0;
    QString caption;  // DefaultName: 送货单 ...
    QString prefix;   // ss_sale ...
    QString sample;   // Sample_Sale.rpt ...
};

// The five types in type order (flag 0 to 4).
const QVector<PrintStyleKind> &PrintStyleKinds();
// nullptr for a flag outside 0..4.
const PrintStyleKind *PrintStyleKindOf(int flag);

// A name that stays inside its folder: not empty, no "/" or "\", not "." or "..", no
// control character.
bool IsPlainFileName(const QString &name);
// AppPath + "/Print/" + printFile; "" when printFile is not a plain file name.
QString StyleTemplatePath(const QString &printFile);
// AppPath + "/Print_bak/" + the type's sample; "" for an unknown type.
QString SampleTemplatePath(int flag);
// The type's prefix + curno + ".rpt" ("" for an unknown type).
QString NewStyleFileName(int flag, int curno);
// The file name an export proposes: the style name with every character a file name cannot
// hold replaced by "_", then ".rpt".
QString ExportFileNameFor(const QString &styleName);

// "样式文件不存在或丢失！" with the file it looked for on a second line.
QString MissingTemplateText(const QString &printFile);

// Copies source over target through a temporary file beside the target and one rename.
// "" or the reason; on failure the target keeps its old content and no temporary is left.
QString CopyFileOver(const QString &source, const QString &target);

// 恢复默认样式 after the question: "请选择您要恢复的样式！", "样式文件不存在或丢失！..." (the
// sample is missing), "恢复成功！" or "恢复失败！" with the reason.
QString RestoreDefaultStyle(int flag, const QString &printFile);

// 导出样式: copies the style's template to target. "导出成功！" only when the copy is complete;
// otherwise "样式文件不存在或丢失！..." or "导出失败！" with the reason.
QString ExportStyleTemplate(const QString &printFile, const QString &target);

// The next curno of a type: the highest curno of its styles (`maxNo` holds the "curno" of the
// top row, or no row) plus one.
int NextStyleCurNo(const db::MemTable &maxNo);

// A new style (runs on a worker): the template `source` goes in as Print/`fileName` and the
// row is inserted into pr_printcfg (reloaded into `saved`). The row and the file come
// together: a refused insert (a duplicate name) leaves no file behind, and a file that could
// not be put in place takes its row out again. "" or the message.
struct NewPrintStyle
{
    QString styleName, caption, title, remark, fileName, source;
    int curNo = 0;
    int flag = 0;
    bool isDefault = false;
};
QString InsertPrintStyle(const NewPrintStyle &style, db::MemTable &saved);

// Deletes one style row and then its template file, unless another style still names that
// file or the name is not a plain file name (runs on a worker). "" or the message.
QString DeletePrintStyle(int printCfgId, const QString &printFile);
