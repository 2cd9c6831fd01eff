// The whole check of a backup the operator picks for a restore, in a private program folder: a
// zip archive, or a data file copy (".bak") when the input starts as one. Mutations reach the
// data members and the templates alike.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

#include "fuzz_env.h"
#include "zip_mutator.h"
#include "core/conn_pool.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "platform/report/report_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString app = fuzz::init();
    // The unpacking keeps a reserve of the disk it works on; the check is the point here.
    RestoreDiskReserve = 16 << 20;
    static const QByteArray liveBefore = [] {
        QFile f(DataFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const bool bare = fuzz::bytes(data, size).startsWith(QByteArray("SQLite format 3\0", 16));
    const QString backup = fuzz::writeInput(data, size, bare ? QStringLiteral("backup.bak") : QStringLiteral("backup.zip"));
    QVector<RestoreEntry> entries;
    const QString e = VerifyBackupFile(backup, entries);
    fuzz::checkMessage(e);
    const QDir staging(StagingFolder());
    if (!e.isEmpty() && (!entries.isEmpty() || (staging.exists() && !staging.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))))
        std::abort(); // a refused backup leaves nothing staged
    for (const RestoreEntry &r : std::as_const(entries)) {
        if (!QFileInfo(r.path).isFile())
            std::abort();
        // A template offered is one the print engine reads, of a page a printer takes.
        report::Template t;
        if (r.flag == QLatin1String("1")
            && (!t.load(r.path, nullptr) || t.page.pageWidth() > report::kMaxPageSide || t.page.pageHeight() > report::kMaxPageSide))
            std::abort();
    }
    if (QFile(DataFilePath()).size() != liveBefore.size())
        std::abort(); // the check never touches the live data file
    return 0;
}

// Mutations go into the members, packed again, so that they reach the reader behind the zip layer.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed)
{
    return fuzz::mutateZipMember(data, size, maxSize, seed);
}
