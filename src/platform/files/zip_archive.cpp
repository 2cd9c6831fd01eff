#include "zip_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>

#include "file_swap.h"
#include "held_temp.h"
#include "zip_size.h"

namespace files {

namespace {

QByteArray local(const QString &path) { return QFile::encodeName(path); }

QString zipErrorText(zip_t *za)
{
    return za ? QString::fromLocal8Bit(zip_strerror(za)) : QStringLiteral("zip error");
}

QString openErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

struct ZipCloser
{
    void operator()(zip_t *za) const
    {
        if (za)
            zip_discard(za);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// An open member, closed however its reading ends (an exception of a head check too).
struct MemberCloser
{
    void operator()(zip_file_t *zf) const { zip_fclose(zf); }
};
using MemberPtr = std::unique_ptr<zip_file_t, MemberCloser>;

ZipPtr openForReading(const QString &archive, QString *error)
{
    int code = 0;
    zip_t *za = zip_open(local(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        *error = openErrorText(code);
    return ZipPtr(za);
}

// Name, size and kind of the member at `index`; false when the archive cannot say.
bool statMember(zip_t *za, zip_int64_t index, ZipMember *m)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0)
        return false;
    m->name = QString::fromUtf8(st.name);
    // A size beyond the signed range states no less than the largest: never read as negative.
    auto stated = [](zip_uint64_t v) { return v > zip_uint64_t(INT64_MAX) ? INT64_MAX : qint64(v); };
    m->size = (st.valid & ZIP_STAT_SIZE) ? stated(st.size) : -1;
    m->packed = (st.valid & ZIP_STAT_COMP_SIZE) ? stated(st.comp_size) : -1;
    m->isDir = m->name.endsWith('/');
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, zip_uint64_t(index), 0, &system, &attributes) == 0
        && system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & S_IFMT; // 0: not stated
        m->regular = type == 0 || type == S_IFREG || type == S_IFDIR;
    }
    return true;
}

} // namespace

QString zipFolder(const QString &folder, const QString &archive, int level)
{
    if (!QDir(folder).exists())
        return "missing folder: " + folder;
    // Written in a folder of its own beside the archive, held while it is written: a half-written
    // archive never carries the final name, and one cut short goes with its folder at the next
    // archive written there, once no running program holds it.
    const HeldTempFolder scratch(QFileInfo(archive).absolutePath(), QStringLiteral(".zipping_"));
    if (!scratch.error().isEmpty())
        return scratch.error();
    const QString partName = scratch.path() + QStringLiteral("/part.zip");
    int code = 0;
    ZipPtr za(zip_open(local(partName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za)
        return openErrorText(code);
    const QString added = addFolderMembers(za.get(), folder, level);
    if (!added.isEmpty())
        return added;
    if (zip_close(za.get()) != 0)
        return zipErrorText(za.get());
    za.release(); // closed
    return replaceFile(partName, archive);
}

QString verifyZipOfFolder(const QString &archive, const QString &folder)
{
    QString error;
    ZipPtr za = openForReading(archive, &error);
    if (!za)
        return error;
    const QDir root(folder);
    QMap<QString, qint64> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(root.relativeFilePath(it.filePath()), it.fileInfo().size());
    }
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    if (n != files.size())
        return QStringLiteral("%1 members for %2 files").arg(n).arg(files.size());
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < n; ++i) {
        ZipMember m;
        if (!statMember(za.get(), i, &m))
            return zipErrorText(za.get());
        const auto f = files.constFind(m.name);
        if (f == files.cend() || !isSafeMemberName(m.name))
            return "member not in the folder: " + m.name;
        if (m.size != f.value() || m.packed < 0)
            return QStringLiteral("%1 states %2 bytes for %3").arg(m.name).arg(m.size).arg(f.value());
        const MemberPtr zf(zip_fopen_index(za.get(), zip_uint64_t(i), 0));
        if (!zf)
            return zipErrorText(za.get()) + " (" + m.name + ")";
        qint64 read = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(zf.get(), buf.data(), zip_uint64_t(buf.size()));
            if (got < 0) // a checksum that does not match at the member's end, too
                return QString::fromLocal8Bit(zip_file_strerror(zf.get())) + " (" + m.name + ")";
            if (got == 0)
                break;
            read += got;
        }
        if (read != m.size)
            return QStringLiteral("%1 inflates to %2 bytes, not %3").arg(m.name).arg(read).arg(m.size);
    }
    return QString();
}

QString listZip(const QString &archive, QVector<ZipMember> *members)
{
    QString error;
    ZipPtr za = openForReading(archive, &error);
    if (!za)
        return error;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        ZipMember m;
        if (!statMember(za.get(), i, &m))
            return zipErrorText(za.get());
        if (members)
            members->push_back(m);
    }
    return QString();
}

bool isSafeMemberName(const QString &name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\'))
        return false;
    if (name.size() >= 2 && name[1] == ':') // a drive letter
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    const QStringList parts = name.split('/');
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        if (p == QLatin1String(".."))
            return false;
        // Empty parts ("a//b") only at the end of a folder entry ("a/").
        if ((p.isEmpty() || p == QLatin1String(".")) && i != parts.size() - 1)
            return false;
    }
    return true;
}

namespace {

std::function<qint64(const QString &)> freeSpaceProbe;

// Bytes free to this user on the disk that holds `folder`; -1 when it cannot be told.
qint64 freeBytes(const QString &folder)
{
    if (freeSpaceProbe)
        return freeSpaceProbe(folder);
    struct statvfs st;
    if (::statvfs(local(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// The first wanted member that breaks a limit, checked before anything is written.
QString checkLimits(const QVector<ZipMember> &members, const QVector<bool> &take, const QString &folder,
                    const UnzipLimits &limits, UnzipRefusal *refusal)
{
    int wantedFiles = 0;
    for (int i = 0; i < members.size(); ++i)
        wantedFiles += take[i] && !members[i].isDir;
    if (limits.maxMembers >= 0 && wantedFiles > limits.maxMembers) {
        refusal->kind = UnzipRefusal::TooMany;
        refusal->needed = wantedFiles;
        refusal->room = limits.maxMembers;
        return QStringLiteral("%1 members, at most %2").arg(wantedFiles).arg(limits.maxMembers);
    }
    qint64 room = limits.room, free = -1;
    if (room < 0) {
        free = freeBytes(folder);
        room = free < 0 ? -1 : qMax<qint64>(0, free - limits.reserve);
    }
    // Sizes are held against what is left, never summed first: the stated sizes are the
    // archive's own words, and a wrapped sum would pass any room.
    qint64 total = 0;
    for (int i = 0; i < members.size(); ++i) {
        const ZipMember &m = members[i];
        // A folder holds nothing; one that states bytes counts them with the files, so that
        // no sum of the sizes an archive states can overflow.
        if (!take[i] || (m.isDir && m.size <= 0))
            continue;
        if (m.size < 0 || m.packed < 0) {
            refusal->kind = UnzipRefusal::Unstated;
            refusal->member = m.name;
            return "member size not stated: " + m.name;
        }
        refusal->member = m.name;
        refusal->size = m.size;
        refusal->packed = m.packed;
        if (m.size > kZipMaxStatedBytes - total) {
            refusal->kind = UnzipRefusal::Impossible;
            return QStringLiteral("%1 states %2 bytes, more than any disk holds").arg(m.name, QString::number(m.size));
        }
        total += m.size;
        if (room >= 0 && total > room) {
            refusal->kind = UnzipRefusal::NoRoom;
            refusal->needed = total;
            refusal->room = room;
            refusal->free = free;
            refusal->reserve = free < 0 ? 0 : limits.reserve;
            return QStringLiteral("not enough room for %1 (%2 bytes in all, %3 free)")
                .arg(m.name, QString::number(total), QString::number(room));
        }
    }
    *refusal = UnzipRefusal();
    return QString();
}

// Reads up to `want` bytes, fewer only at the member's end; -1 on an error.
zip_int64_t readFully(zip_file_t *zf, char *to, qint64 want)
{
    qint64 got = 0;
    while (got < want) {
        const zip_int64_t n = zip_fread(zf, to + got, zip_uint64_t(want - got));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

void setFreeSpaceProbe(std::function<qint64(const QString &folder)> probe) { freeSpaceProbe = std::move(probe); }

QString unzipTo(const QString &archive, const QString &folder, const std::function<bool(const ZipMember &)> &wanted,
                const UnzipLimits &limits, UnzipRefusal *refusal)
{
    UnzipRefusal ignored;
    UnzipRefusal &why = refusal ? *refusal : ignored;
    why = UnzipRefusal();
    QString error;
    ZipPtr za = openForReading(archive, &error);
    if (!za)
        return error;
    QVector<ZipMember> members;
    QVector<bool> take;
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        ZipMember m;
        if (!statMember(za.get(), i, &m))
            return zipErrorText(za.get());
        if (!isSafeMemberName(m.name))
            return "unsafe member name: " + m.name;
        take.push_back(!wanted || wanted(m));
        members.push_back(m);
    }
    const QDir root(folder);
    if (!QDir().mkpath(folder))
        return "cannot create folder: " + folder;
    error = checkLimits(members, take, folder, limits, &why);
    if (!error.isEmpty())
        return error;
    // Still to be written by the wanted members, for a refusal while unpacking.
    qint64 remaining = 0;
    for (int i = 0; i < members.size(); ++i)
        if (take[i] && !members[i].isDir)
            remaining += members[i].size;
    QByteArray buf(int(kZipHeadBytes), Qt::Uninitialized);
    for (int i = 0; i < members.size(); ++i) {
        const ZipMember &m = members[i];
        if (!take[i])
            continue;
        const QString path = root.filePath(m.name);
        if (m.isDir) {
            QDir().mkpath(path);
            continue;
        }
        auto refuse = [&](UnzipRefusal::Kind kind, qint64 inflated) {
            why.kind = kind;
            why.member = m.name;
            why.size = m.size;
            why.packed = m.packed;
            why.inflated = inflated;
        };
        MemberPtr zf(zip_fopen_index(za.get(), zip_uint64_t(i), 0));
        if (!zf) {
            refuse(UnzipRefusal::Damaged, 0);
            return zipErrorText(za.get()) + " (" + m.name + ")";
        }
        // The member's first bytes are judged before a file is made for it. One byte beyond
        // the stated size is asked for, here and below, so a member that runs on is caught
        // there rather than filling the disk.
        zip_int64_t got = readFully(zf.get(), buf.data(), qMin<qint64>(buf.size(), m.size + 1));
        if (got < 0) { // also a checksum that does not match at the member's end
            refuse(UnzipRefusal::Damaged, 0);
            return QString::fromLocal8Bit(zip_file_strerror(zf.get())) + " (" + m.name + ")";
        }
        if (got > m.size) {
            refuse(UnzipRefusal::Overrun, got);
            return QStringLiteral("%1 unpacks past its stated %2 bytes").arg(m.name, QString::number(m.size));
        }
        if (limits.headCheck) {
            const QString reason = limits.headCheck(m, QByteArray::fromRawData(buf.constData(), qsizetype(got)));
            if (!reason.isEmpty()) {
                refuse(UnzipRefusal::Rejected, got);
                why.reason = reason;
                return m.name + ": " + reason;
            }
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        // Readable by the owner only: a backup holds the plant's data.
        QFile::remove(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return out.errorString() + " (" + path + ")";
        auto failMember = [&](const QString &e) {
            out.close();
            out.remove();
            return e;
        };
        qint64 written = 0;
        while (got > 0) {
            if (out.write(buf.constData(), got) != got)
                return failMember(out.errorString() + " (" + path + ")");
            written += got;
            remaining -= got;
            // Others write to the same disk meanwhile: its reserve is kept all along.
            if (limits.room < 0 && limits.reserve > 0 && written < m.size) {
                const qint64 free = freeBytes(folder);
                if (free >= 0 && free - remaining < limits.reserve) {
                    refuse(UnzipRefusal::NoRoom, written);
                    why.needed = remaining;
                    why.room = qMax<qint64>(0, free - limits.reserve);
                    why.free = free;
                    why.reserve = limits.reserve;
                    return failMember(QStringLiteral("not enough room for %1 (%2 bytes still to write, %3 free)")
                                          .arg(m.name, QString::number(remaining), QString::number(free)));
                }
            }
            got = readFully(zf.get(), buf.data(), qMin<qint64>(buf.size(), m.size - written + 1));
            if (got < 0) {
                refuse(UnzipRefusal::Damaged, written);
                return failMember(QString::fromLocal8Bit(zip_file_strerror(zf.get())) + " (" + m.name + ")");
            }
            if (written + got > m.size) {
                refuse(UnzipRefusal::Overrun, written + got);
                return failMember(QStringLiteral("%1 unpacks past its stated %2 bytes").arg(m.name, QString::number(m.size)));
            }
        }
        zf.reset();
        // A checksum over fewer bytes than stated proves nothing of the rest: the next reader
        // would take the file as whole.
        if (written < m.size) {
            refuse(UnzipRefusal::Short, written);
            return failMember(QStringLiteral("%1 ends after %2 of its stated %3 bytes")
                                  .arg(m.name, QString::number(written), QString::number(m.size)));
        }
        if (!out.flush()) {
            const QString e = out.errorString() + " (" + path + ")";
            out.close();
            out.remove();
            return e;
        }
        out.close();
    }
    return QString();
}

} // namespace files
