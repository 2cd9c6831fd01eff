// The whole check of a backup the operator picks for a restore, in a private program folder: a
// zip archive, or a data file copy (".bak") when the input starts as one. Mutations reach the
// data members and the templates alike.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <zip.h>

#include "fuzz_env.h"
#include "zip_mutator.h"
#include "core/conn_pool.h"
#include "maintenance/backup_data.h"
#include "maintenance/restore_logic.h"
#include "platform/files/zip_archive.h"
#include "platform/report/report_template.h"

namespace {

// What libzip and the system say of a failure, without the system's part libzip appends.
const QStringList &libraryTexts()
{
    static const QStringList texts = [] {
        QStringList out;
        for (int code = 1; code <= ZIP_ER_CANCELLED; ++code) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            out << QString::fromLocal8Bit(zip_error_strerror(&e)).section(QStringLiteral(": "), 0, 0);
            zip_error_fini(&e);
        }
        for (int e : {EACCES, ENOENT, EISDIR, ENOTDIR, ENOSPC, EIO, EEXIST, ENAMETOOLONG})
            out << QString::fromLocal8Bit(std::strerror(e));
        return out;
    }();
    return texts;
}

// A refusal that carries a library's text no member name of the backup holds.
bool carriesLibraryText(const QString &message, const QString &backup)
{
    QVector<files::ZipMember> members;
    files::listZip(backup, &members);
    for (const QString &t : libraryTexts()) {
        if (!message.contains(t, Qt::CaseInsensitive))
            continue;
        if (std::none_of(members.cbegin(), members.cend(), [&](const files::ZipMember &m) { return m.name.contains(t, Qt::CaseInsensitive); }))
            return true;
    }
    return false;
}

} // namespace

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
    if (carriesLibraryText(e, backup))
        std::abort(); // the library's words go to the error log, the operator reads the program's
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
    // Only what a restore may put in place is staged: the entries' files, the templates bounded
    // together.
    QSet<QString> offered;
    qint64 templateBytes = 0;
    for (const RestoreEntry &r : std::as_const(entries)) {
        offered.insert(QFileInfo(r.path).absoluteFilePath());
        if (r.flag == QLatin1String("1"))
            templateBytes += QFileInfo(r.path).size();
    }
    if (templateBytes > (qint64(64) << 20))
        std::abort();
    QDirIterator staged(StagingFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (staged.hasNext()) {
        staged.next();
        const bool lock = staged.fileInfo().absolutePath() == QDir(StagingFolder()).absolutePath(); // the run's lock file
        if (!lock && !offered.contains(staged.fileInfo().absoluteFilePath()))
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
