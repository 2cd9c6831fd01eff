// The zip listing and the unpacking of an archive into a folder of its own, under a room and a
// member limit and a head check, as a restore unpacks a backup.
#include <QDir>
#include <cstdlib>

#include "fuzz_env.h"
#include "platform/db/db_head.h"
#include "platform/files/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = fuzz::writeInput(data, size, QStringLiteral("input.zip"));
    QVector<files::ZipMember> members;
    if (!files::listZip(archive, &members).isEmpty())
        return 0;
    bool safe = true;
    for (const files::ZipMember &m : std::as_const(members))
        safe = files::isSafeMemberName(m.name) && safe;
    const QString folder = fuzz::init() + QStringLiteral("/unpacked");
    files::UnzipLimits limits;
    limits.room = 64 << 20;
    limits.maxMembers = 100;
    limits.headCheck = [](const files::ZipMember &, const QByteArray &head) {
        return db::readFileHead(head).isDatabase ? QString() : QStringLiteral("no database");
    };
    files::UnzipRefusal why;
    const QString e = files::unzipTo(archive, folder, {}, limits, &why);
    // An unsafe name is refused before anything is written.
    if (!safe && e.isEmpty())
        std::abort();
    if (why.kind != files::UnzipRefusal::None && e.isEmpty())
        std::abort();
    QDir(folder).removeRecursively();
    return 0;
}
