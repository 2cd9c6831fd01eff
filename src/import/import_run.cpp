#include "import_run.h"

#include <exception>
#include <memory>

#include "core/error_log.h"
#include "import_fields.h"
#include "import_master_row.h"
#include "import_note_row.h"
#include "platform/files/export_sheet.h"

namespace imp {

int FirstRowNumber(int kind) { return kind == Notes ? 1 : 2; }

ImportOutcome ImportRows(const ImportMapping &m, const QVector<QStringList> &rows,
                         const std::function<void(int)> &progress)
{
    ImportOutcome out;
    std::unique_ptr<NoteImporter> notes;
    int n = FirstRowNumber(m.kind);
    for (int i = 0; i < rows.size(); ++i, ++n) {
        const QStringList &row = rows[i];
        if (BlankRow(row)) {
            ++out.blankRows;
        } else {
            QString reason;
            try {
                if (m.kind == Notes) {
                    if (!notes)
                        notes = std::make_unique<NoteImporter>();
                    reason = notes->importRow(m, row);
                } else {
                    reason = ImportMasterRow(m, row);
                }
            } catch (const std::exception &e) {
                reason = QStringLiteral("导入时发生意外错误：") + QString::fromUtf8(e.what());
            } catch (...) {
                reason = QStringLiteral("导入时发生意外错误！");
            }
            if (reason.isEmpty()) {
                out.succeeded << ResultLine(m.kind, false, n, reason);
            } else {
                out.failed << ResultLine(m.kind, true, n, reason);
                WriteErrorLog(0, -1, -1, "C_10000", out.failed.last());
            }
        }
        if (progress)
            progress(i + 1);
    }
    return out;
}

QString ExportResultLines(const QString &file, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += l.toUtf8() + "\r\n";
    return files::writeFileAtomically(file, bytes);
}

} // namespace imp
