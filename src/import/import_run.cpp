#include "import_run.h"

#include <QElapsedTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "core/globals.h"
#include "core/error_log.h"
#include "core/storage_reason.h"
#include "import_fields.h"
#include "import_master_row.h"
#include "import_note_row.h"
#include "platform/db/connection.h"
#include "platform/files/export_sheet.h"

namespace imp {

namespace {
// A writer waiting for the file (a window's save, another program's) tries again every
// millisecond: the file is left free this long between groups, or the next group would take it
// back before that writer's next try, group after group, until the import ends.
constexpr auto kTurnBetweenGroups = std::chrono::milliseconds(3);

// A failure of the group's transaction itself, told on a row's one line as a save's is.
QString saveFailure(const std::exception &e)
{
    WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), QString::fromUtf8(e.what()));
    return OneLine(FailureText(QStringLiteral("保存失败！"), QString::fromUtf8(e.what())));
}
} // namespace

int FirstRowNumber(int kind) { return kind == Notes ? 1 : 2; }

ImportOutcome ImportRows(const ImportMapping &m, const QVector<QStringList> &rows,
                         const std::function<void(int)> &progress, const ImportGroups &groups)
{
    ImportOutcome out;
    std::unique_ptr<NoteImporter> notes;
    // The rows of a group are saved in one write transaction, each in a savepoint of its own: one
    // commit and its syncs per group, a failed row still undone alone. The group's lines wait for
    // its commit, so a row is told saved only once it is in the file.
    std::optional<db::HeldConnection> held;
    std::optional<db::Transaction> group;
    struct Line
    {
        int n;
        QString reason; // "" when saved
    };
    QVector<Line> lines;
    QElapsedTimer age;
    bool groupEnded = false; // a group was committed or undone: the next one gives waiters a turn first
    auto tell = [&](const Line &l) {
        if (l.reason.isEmpty()) {
            out.succeeded << ResultLine(m.kind, false, l.n, l.reason);
        } else {
            out.failed << ResultLine(m.kind, true, l.n, l.reason);
            WriteErrorLog(0, -1, -1, "C_10000", out.failed.last());
        }
    };
    // Every row of the group the file did not keep fails with `why`; what the note importer
    // found in that group's writes (a product a row made) is forgotten with it.
    auto lose = [&](const QString &why) {
        for (Line &l : lines)
            if (l.reason.isEmpty())
                l.reason = why;
        notes.reset();
    };
    auto endGroup = [&] {
        if (group) {
            try {
                group->commit();
            } catch (const std::exception &e) {
                lose(saveFailure(e));
            }
            group.reset();
            groupEnded = true;
        }
        for (const Line &l : std::as_const(lines))
            tell(l);
        lines.clear();
    };

    // A row's own failure, or "" when it is saved in the group (begun for it when none is open).
    auto importRow = [&](const QStringList &row) -> QString {
        try {
            if (!held)
                held.emplace(DbConnDefName);
            if (!group) {
                if (groupEnded)
                    std::this_thread::sleep_for(kTurnBetweenGroups);
                group.emplace(held->connection());
                age.start();
            }
        } catch (const std::exception &e) {
            return saveFailure(e);
        }
        try {
            if (m.kind != Notes)
                return ImportMasterRow(m, row);
            if (!notes)
                notes = std::make_unique<NoteImporter>();
            return notes->importRow(m, row);
        } catch (const std::exception &e) {
            return QStringLiteral("导入时发生意外错误：") + QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("导入时发生意外错误！");
        }
    };

    int n = FirstRowNumber(m.kind);
    for (int i = 0; i < rows.size(); ++i, ++n) {
        const QStringList &row = rows[i];
        if (BlankRow(row)) {
            ++out.blankRows;
        } else {
            const QString reason = importRow(row);
            // A failure the database answered by ending the whole transaction (a full disk, an
            // I/O error) took the group's earlier rows with it.
            if (group && !held->connection().inTransaction()) {
                lose(reason.isEmpty() ? QStringLiteral("保存失败！") : reason);
                group.reset();
                groupEnded = true;
            }
            lines.push_back({n, reason});
            if (!group || lines.size() >= groups.rows || age.elapsed() >= groups.ms)
                endGroup();
        }
        if (progress)
            progress(i + 1);
    }
    endGroup();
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
