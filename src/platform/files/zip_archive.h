#pragma once
// Zip archives over libzip: a folder packed into one archive, an archive's member list, and
// members unpacked into a folder. Every routine answers "" on success, otherwise a message.
#include <QString>
#include <QVector>
#include <functional>

namespace files {

struct ZipMember
{
    QString name;   // as stored: "/"-separated path inside the archive
    qint64 size = -1;   // unpacked bytes as stated; -1 when the archive does not say
    qint64 packed = -1; // compressed bytes as stated
    bool isDir = false;
    // False when the archive marks the member a symbolic link, a device or any other file
    // that is neither a plain file nor a folder (Unix mode bits in its external attributes).
    bool regular = true;
};

// Deflate level of the archives we write: libzip's default 9 takes about twice as long for
// hardly a smaller file.
constexpr int kZipLevel = 6;

// Packs every file below `folder` (no folder entries) into `archive`, member names relative to
// the folder with "/" separators, the folder's own files first. An existing archive is
// replaced only once the new one is complete, and the new one is synced to disk. It is written in
// a held folder ".zipping_XXXXXX" beside the archive, which a run cut short leaves for the next
// one there to remove.
QString zipFolder(const QString &folder, const QString &archive, int level = kZipLevel);

// Reads `archive` back against the folder it was packed from: every file of the folder is a
// member of the same name and stated size, and every member inflates whole to that size with
// its checksum (so the restore, which unpacks by the stated sizes, takes it). "" or what differs.
QString verifyZipOfFolder(const QString &archive, const QString &folder);

// Reads the central directory; "" when `archive` is a readable zip archive.
QString listZip(const QString &archive, QVector<ZipMember> *members);

// A member name that stays inside the folder it is unpacked into: relative, no ".." part, no
// drive letter or backslash path, no control characters.
bool isSafeMemberName(const QString &name);

// What an archive may unpack to. A small archive can state, or hold, gigabytes of zeros: it is
// held to the sizes it states, which must fit the room, and unpacking stops at each member's
// stated size. No ratio of packed to unpacked size is a limit: a real data file with many
// empty pages packs beyond any such ratio.
struct UnzipLimits
{
    qint64 room = -1;      // bytes the members may take; -1: what the folder's disk has free less `reserve`
    qint64 reserve = 0;    // bytes the folder's disk keeps free all along (with room -1)
    int maxMembers = -1;   // wanted members (folders not counted) at most; -1: no limit
    // Judges each wanted member by its first bytes (kZipHeadBytes, fewer when it is smaller)
    // before any of it is written: "" takes it, else why not.
    std::function<QString(const ZipMember &, const QByteArray &head)> headCheck;
};

constexpr qint64 kZipHeadBytes = 1 << 20;

// More than any disk holds (1 PiB): members stating more together are refused before their
// sizes take part in any other arithmetic.
constexpr qint64 kZipMaxStatedBytes = qint64(1) << 50;

// Why unzipTo refused an archive whose names were sound.
struct UnzipRefusal
{
    // Impossible: the wanted members up to `member` state more than kZipMaxStatedBytes.
    // Short: `member` ended before its stated size, whatever its checksum. Damaged: its bytes do
    // not read (a checksum or the packing is wrong). Unstated: the archive does not say its size.
    // None with an error: writing the folder failed.
    enum Kind { None, NoRoom, TooMany, Overrun, Short, Damaged, Unstated, Rejected, Impossible } kind = None;
    QString member;
    qint64 size = 0;       // as the archive states it
    qint64 packed = 0;     // its compressed size
    qint64 needed = 0;     // NoRoom: what the wanted members up to this one take; TooMany: their number
    qint64 room = 0;       // NoRoom: the bytes there were for them; TooMany: the limit
    qint64 free = 0;       // NoRoom: what the disk had free
    qint64 reserve = 0;    // NoRoom: what it was to keep free
    QString reason;        // Rejected: the head check's answer
    qint64 inflated = 0;   // bytes of the member inflated when it was refused
};

// What unzipTo takes for the bytes free on the disk of the folder it unpacks into (-1: cannot be
// told); empty, the default, asks the file system. A test stands in a disk whose free space it
// sets, whatever other programs do to the real one meanwhile.
void setFreeSpaceProbe(std::function<qint64(const QString &folder)> probe);

// Unpacks the members for which `wanted` answers true (all when it is empty) below `folder`,
// creating subfolders; the files are created readable by their owner only. Refuses the whole
// archive before writing anything when one of its members has an unsafe name, a size it does
// not state, or the wanted members together would not fit the limits; a member whose head the
// check refuses is refused before it is written; a member that inflates past its stated size,
// or while the disk's free space falls below the reserve, is cut off there and refused, as is one
// that ends short of it. Members not wanted are neither read nor written.
// *refusal (when given) says which limit a refusal came from.
QString unzipTo(const QString &archive, const QString &folder,
                const std::function<bool(const ZipMember &)> &wanted = {},
                const UnzipLimits &limits = {}, UnzipRefusal *refusal = nullptr);

} // namespace files
