/*
 * Takes a grid's rows from the command through to a file on disk. ExportGridView turns away an
 * empty grid, proposes a name, asks for path and format, confirms an overwrite, then hands over to
 * ExportGridToFile, which picks the writer. Errors travel back as text, with the empty string
 * meaning success, and are shown in one place at the end. The save dialog sits behind a
 * replaceable hook, so the same path runs without it.
 */
#include "grid_export.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>

#include "core/conn_pool.h"
#include "core/info_box.h"
#include "core/storage_reason.h"
#include "platform/files/text_exports.h"
#include "platform/files/xls_writer.h"
#include "platform/files/xlsx_writer.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/grid/data_grid.h"

namespace {

// Handed out by reference so that SetExportFileDialog can assign to it and askFile can read it;
// while it is empty it tests false and the real dialog opens.
ExportFileDialog &dialogHook()
{
    static ExportFileDialog hook;
    return hook;
}

// The order here must match kSuffixes and ExportKind: entry i has suffix kSuffixes[i] and kind i +
// 1, so index 2 is "txt" and ExportKind::Text (3).
const QStringList &filters()
{
    static const QStringList f{QStringLiteral("Excel2007 文件(*.xlsx)"), QStringLiteral("Excel2003 文件(*.xls)"),
                               QStringLiteral("文本文件(*.txt)"), QStringLiteral("HTML文件(*.html)"),
                               QStringLiteral("XML文件(*.xml)")};
    return f;
}

const char *const kSuffixes[] = {"xlsx", "xls", "txt", "html", "xml"};

// False means cancelled; the built-in dialog then leaves `path` and `kind` as they were.
bool askFile(QWidget *owner, const QString &proposed, QString *path, ExportKind *kind)
{
    if (dialogHook())
        return dialogHook()(owner, proposed, path, kind);
    // The folder of the last export, else the documents folder where there is one, else home.
    static QString lastDir;
    // An empty path is no directory either, so the first call lands here, as does a remembered
    // folder that has since been removed.
    if (!QFileInfo(lastDir).isDir()) {
        lastDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(lastDir).isDir())
            lastDir = QDir::homePath();
    }
    QFileDialog dlg(owner, QStringLiteral("导出数据"));
    dlg.resize(qMax(dlg.sizeHint().width(), 820), qMax(dlg.sizeHint().height(), 500));
    // The detail view's name takes the room left; size, type and date show whole.
    if (auto *view = dlg.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *h = view->header();
        h->setStretchLastSection(false);
        h->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < h->count(); ++c)
            h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite); // the command asks in its own words
    dlg.setNameFilters(filters());
    dlg.setDirectory(lastDir);
    dlg.selectFile(proposed);
    dlg.setDefaultSuffix(QStringLiteral("xlsx"));
    // The suffix added to a bare name follows the chosen entry.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString &f) {
        const int i = int(filters().indexOf(f));
        // A text not in the list gives -1 and keeps the suffix set before.
        if (i >= 0)
            dlg.setDefaultSuffix(QString::fromLatin1(kSuffixes[i]));
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    *path = dlg.selectedFiles().constFirst();
    // The format follows the chosen entry, not the suffix typed in the name. An entry not found
    // falls back to 1, Xlsx; index 3 becomes 4, Html.
    const int i = int(filters().indexOf(dlg.selectedNameFilter()));
    *kind = ExportKind(i < 0 ? 1 : i + 1);
    lastDir = QFileInfo(*path).absolutePath();
    return true;
}

// The tab page a grid sits on directly, with its tab widget.
QString tabCaptionOf(ui::DataGrid *grid)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, hence the climb grid, page, stack,
    // tabs. A grid nested deeper in its page ends at a null cast and gets no caption.
    QWidget *page = grid ? grid->parentWidget() : nullptr;
    auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return {};
    const int i = tabs->indexOf(page);
    // The "&" only marks the shortcut letter and does not belong in a file name.
    return i >= 0 ? tabs->tabText(i).remove(QLatin1Char('&')) : QString();
}

} // namespace

void SetExportFileDialog(ExportFileDialog dialog) { dialogHook() = std::move(dialog); }

QString ExportProposedName(QWidget *owner, ui::DataGrid *grid, const QDateTime &now)
{
    QString name = owner ? owner->windowTitle() : QString();
    const QString tab = tabCaptionOf(grid);
    if (!tab.isEmpty())
        name += "_" + tab;
    // NN is the Delphi token for minutes; MM stands for the month.
    return name + "_" + formatDateTime(QStringLiteral("YYYYMMDDHHNNSS"), now);
}

QString ExportGridToFile(ui::DataGrid *grid, const QString &path, ExportKind kind, const QString &title)
{
    const ui::GridExportSheet sheet = grid->exportSheet(title);
    if (sheet.rowCount() == 0) // a header and a summary alone are no export
        return QStringLiteral("没有可导出的数据");
    // Checked before a writer is called, as the writer would replace the file at this path.
    if (IsProgramDatabaseFile(path))
        return QStringLiteral("不能覆盖程序的数据库文件");
    switch (kind) {
    case ExportKind::Xlsx: return files::writeXlsx(path, sheet);
    case ExportKind::Xls: return files::writeXls(path, sheet);
    case ExportKind::Text: return files::writeCsv(path, sheet);
    case ExportKind::Html: return files::writeHtml(path, sheet);
    case ExportKind::Xml: return files::writeXmlSheet(path, sheet);
    }
    // Reached only by a number outside the enum, since each named kind returns above.
    return QStringLiteral("未知的导出格式");
}

void ExportGridView(QWidget *owner, ui::DataGrid *grid)
{
    // The null check has to be here: ExportGridToFile uses the grid unchecked.
    if (!grid || grid->rowCount() == 0) {
        ShowInfo(QStringLiteral("当前无数据！"));
        return;
    }
    const QString proposed = ExportProposedName(owner, grid, QDateTime::currentDateTime());
    QString chosen;
    ExportKind kind = ExportKind::Xlsx;
    if (!askFile(owner, proposed, &chosen, &kind))
        return;
    const QString path = chosen.trimmed();
    if (path.isEmpty())
        return;
    // The only overwrite question, as the dialog's own is switched off in askFile.
    if (QFileInfo::exists(path) && !AskYesNo(QStringLiteral("文件名已存在，是否覆盖？"), owner))
        return;
    // Override cursors stack, so this call needs its one restore below; catching the exception
    // keeps a throwing writer from skipping it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        error = ExportGridToFile(grid, path, kind, owner ? owner->windowTitle() : QString());
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    // A file that could not be written is reported; nothing half-written is left behind.
    if (!error.isEmpty()) {
        // A writer's failure comes in the library's words; the refusals above are our own.
        const bool ownWords = std::any_of(error.cbegin(), error.cend(), [](QChar c) { return c.unicode() >= 0x3000; });
        // Text with a character from U+3000 up, such as "没有可导出的数据", is shown as it is; plain
        // "Permission denied" goes through FileWriteReason together with the path.
        ShowInfo(QStringLiteral("导出失败！\r\n原因：") + (ownWords ? error : FileWriteReason(path, error)));
        return;
    }
    // The whole path of the file written, so the operator can find it.
    ShowInfo(QStringLiteral("导出成功！已保存到本机电脑上：") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void ExportBandedGridView(QWidget *owner, ui::DataGrid *grid) { ExportGridView(owner, grid); }
