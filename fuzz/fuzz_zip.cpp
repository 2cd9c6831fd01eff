// The zip listing and the unpacking of an archive into a folder of its own, under a room and a
// member limit and a head check, as a restore unpacks a backup: only the members wanted, each
// whole to the size it states.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <cstdlib>

#include "fuzz_env.h"
#include "platform/db/db_head.h"
#include "platform/files/zip_archive.h"

namespace {

bool wanted(const files::ZipMember &m)
{
    const QString suffix = QFileInfo(m.name).suffix();
    return !m.isDir && (suffix == QLatin1String("bak") || suffix == QLatin1String("rpt"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = fuzz::writeInput(data, size, QStringLiteral("input.zip"));
    QVector<files::ZipMember> members;
    if (!files::listZip(archive, &members).isEmpty())
        return 0;
    bool safe = true;
    QHash<QString, qint64> stated; // wanted member -> its size, the last of a name counting
    for (const files::ZipMember &m : std::as_const(members)) {
        safe = files::isSafeMemberName(m.name) && safe;
        if (wanted(m))
            stated.insert(m.name, m.size);
    }
    const QString folder = fuzz::init() + QStringLiteral("/unpacked");
    files::UnzipLimits limits;
    limits.room = 64 << 20;
    limits.maxMembers = 100;
    limits.headCheck = [](const files::ZipMember &, const QByteArray &head) {
        return db::readFileHead(head).isDatabase ? QString() : QStringLiteral("no database");
    };
    files::UnzipRefusal why;
    const QString e = files::unzipTo(archive, folder, wanted, limits, &why);
    // An unsafe name is refused before anything is written.
    if (!safe && e.isEmpty())
        std::abort();
    if (why.kind != files::UnzipRefusal::None && e.isEmpty())
        std::abort();
    // Nothing but wanted members is written, and an archive taken gave each its stated size.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const auto m = stated.constFind(QDir(folder).relativeFilePath(it.filePath()));
        if (m == stated.cend() || (e.isEmpty() && it.fileInfo().size() != m.value()))
            std::abort();
    }
    QDir(folder).removeRecursively();
    return 0;
}
