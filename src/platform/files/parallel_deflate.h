#pragma once
// A libzip source that deflates one large file on several threads: the file is cut into
// pieces, each piece is deflated with the end of the piece before it as its dictionary and
// ends on a byte boundary, and the pieces' output, joined in order, is one ordinary deflate
// stream (as any unzip reads it). libzip stores the stream as it comes, with the checksum
// the source reports at its end.
#include <QString>

struct zip;
struct zip_source;

namespace files {

// Files smaller than this are left to libzip's own single-threaded deflate.
constexpr qint64 kParallelDeflateMinSize = 8 << 20;

// The source for `path`, or null (with `error` set) when it cannot be made.
zip_source *parallelDeflateSource(zip *za, const QString &path, int level, QString *error);

} // namespace files
