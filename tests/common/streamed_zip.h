#pragma once
// Zip members made of pieces repeated many times and produced while the archive is written: a
// member that inflates to tens of megabytes, or a gigabyte, never sits in the test's memory.
#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <zip.h>

namespace ziptest {

struct Run
{
    QByteArray piece;
    qint64 times = 1;
};
using Runs = QVector<Run>;

inline Runs once(const QByteArray &bytes) { return {Run{bytes, 1}}; }

// `head`, then `unit` `times` times, then `tail`.
inline Runs repeated(const QByteArray &head, const QByteArray &unit, qint64 times, const QByteArray &tail = {})
{
    const qint64 perPiece = std::max<qint64>(1, (64 << 10) / std::max<qint64>(1, unit.size()));
    return {{head, 1}, {unit.repeated(perPiece), times / perPiece}, {unit.repeated(times % perPiece), 1}, {tail, 1}};
}

// A source that reads `runs` for zip_file_add, which takes it over.
inline zip_source_t *runsSource(zip_t *za, const Runs &runs)
{
    struct State
    {
        Runs runs;
        qsizetype at = 0, offset = 0;
        qint64 done = 0; // times the current run's piece was read whole
    };
    auto callback = [](void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto *s = static_cast<State *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->at = s->offset = 0;
            s->done = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            zip_uint64_t n = 0;
            while (n < len && s->at < s->runs.size()) {
                const Run &r = s->runs[s->at];
                if (s->done >= r.times || r.piece.isEmpty()) {
                    ++s->at;
                    s->offset = 0;
                    s->done = 0;
                    continue;
                }
                const auto k = std::min<zip_uint64_t>(len - n, zip_uint64_t(r.piece.size() - s->offset));
                std::memcpy(static_cast<char *>(data) + n, r.piece.constData() + s->offset, size_t(k));
                n += k;
                s->offset += qsizetype(k);
                if (s->offset == r.piece.size()) {
                    s->offset = 0;
                    ++s->done;
                }
            }
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = 0;
            for (const Run &r : s->runs)
                st->size += zip_uint64_t(r.piece.size()) * zip_uint64_t(r.times);
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            std::memset(data, 0, 2 * sizeof(int));
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            delete s;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
        }
    };
    return zip_source_function(za, callback, new State{runs});
}

// Writes `members` (name -> runs) to `path`, deflated at the fastest level; false on a failure.
inline bool writeStreamedZip(const QByteArray &path, const QVector<std::pair<QByteArray, Runs>> &members)
{
    int err = 0;
    zip_t *za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const auto &[name, runs] : members) {
        zip_source_t *src = runsSource(za, runs);
        const zip_int64_t idx = src ? zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0 || zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1) != 0) {
            if (src && idx < 0)
                zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

} // namespace ziptest
