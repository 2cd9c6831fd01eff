/*
 * Measures a folder's zip archive by letting libzip write it into a sink that counts the bytes and
 * drops them. addFolderMembers collects and orders the files and queues one source for each;
 * zippedFolderSize supplies the sink, has the members queued and closes the archive. libzip writes
 * the archive during zip_close, so the files must still be in place then, and the length is taken
 * only after the close succeeds.
 */
#include "zip_size.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <zip.h>

#include "parallel_deflate.h"

namespace files {

namespace {

// A place to write an archive that keeps only its length: the furthest byte written (the
// library goes back to complete each member's header).
struct Counter
{
    zip_uint64_t at = 0, end = 0;
    // Kept between calls: libzip fetches it with ZIP_SOURCE_ERROR after another command has
    // returned -1.
    zip_error_t error;
};

zip_int64_t countBytes(void *ud, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *c = static_cast<Counter *>(ud);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: // nothing there yet: the library starts a new archive
        zip_error_set(&c->error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&c->error, data, len);
    case ZIP_SOURCE_BEGIN_WRITE: c->at = c->end = 0; return 0;
    // 100 bytes written, a seek back to 0 and 30 bytes more leave `at` at 30 and `end` at 100, so
    // a rewritten header is not counted twice.
    case ZIP_SOURCE_WRITE:
        c->at += len;
        c->end = std::max(c->end, c->at);
        return zip_int64_t(len);
    case ZIP_SOURCE_SEEK_WRITE: {
        // `data` holds an offset and its origin; a target outside 0..end fails, so a seek cannot
        // move `at` past `end`.
        const zip_int64_t to = zip_source_seek_compute_offset(c->at, c->end, data, len, &c->error);
        if (to < 0)
            return -1;
        c->at = zip_uint64_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(c->at);
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE: return 0;
    default: zip_error_set(&c->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

QString zipErrorText(zip_t *za) { return QString::fromLocal8Bit(zip_strerror(za)); }

} // namespace

QString addFolderMembers(zip *za, const QString &folder, int level)
{
    const QDir root(folder);
    if (!root.exists())
        return "missing folder: " + folder;
    // Files of the folder itself first, then those of subfolders, each group in name order.
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    // QDirIterator promises no order. Here b.txt comes before a/x.txt, because only the latter has
    // a slash.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const bool topA = !a.contains('/'), topB = !b.contains('/');
        if (topA != topB)
            return topA;
        return a < b;
    });
    for (const QString &name : std::as_const(names)) {
        const QString path = root.filePath(name);
        // A large file (the data file) is deflated on every core; small ones by libzip itself.
        const bool large = QFileInfo(path).size() >= kParallelDeflateMinSize;
        zip_source_t *src = nullptr;
        if (large) {
            QString e;
            src = parallelDeflateSource(za, path, level, &e);
            if (!src)
                return e;
        } else {
            // Start 0 and length -1 take the file from its first byte to its end.
            src = zip_source_file(za, QFile::encodeName(path).constData(), 0, -1);
            if (!src)
                return zipErrorText(za);
        }
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // zip_file_add takes the source over only when it succeeds; until then it is ours to
            // free.
            zip_source_free(src);
            return zipErrorText(za);
        }
        // Only members that libzip deflates get their level here; the parallel source was given
        // `level` when it was created.
        if (!large && zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0)
            return zipErrorText(za);
    }
    return QString();
}

qint64 zippedFolderSize(const QString &folder, int level, QString *error)
{
    Counter counter;
    zip_error_init(&counter.error);
    zip_error_t openError;
    zip_error_init(&openError);
    QString why;
    qint64 size = -1;
    zip_source_t *sink = zip_source_function_create(countBytes, &counter, &openError);
    zip_t *za = sink ? zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
    if (!za) {
        why = QString::fromLocal8Bit(zip_error_strerror(&openError));
        // A failed open leaves the sink with the caller, while a successful one hands it to `za`.
        if (sink)
            zip_source_free(sink);
    } else if (!(why = addFolderMembers(za, folder, level)).isEmpty()) {
        zip_discard(za);
    } else if (zip_close(za) != 0) {
        // The text has to be copied before zip_discard, which frees the archive that holds it. A
        // failed zip_close leaves `za` open, hence the discard.
        why = zipErrorText(za);
        zip_discard(za);
    } else {
        size = qint64(counter.end);
    }
    zip_error_fini(&openError);
    zip_error_fini(&counter.error);
    if (error)
        *error = why;
    return size;
}

} // namespace files
