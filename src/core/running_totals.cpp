#include "running_totals.h"

#include <QHash>
#include <QPair>
#include <QVector>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/db/db_error.h"

const QString RunningVolumeField = QStringLiteral("by_t_b_g_qty");
const QString RunningLoadsField = QStringLiteral("by_t_b_c_qty");

namespace {

// Volumes in whole millionths, as the trigger-kept sums are: integer sums do not drift.
qint64 micro(double v) { return qint64(std::llround(v * 1e6)); }
qint64 micro(const QVariant &v) { return micro(v.toDouble()); }

const QString kMicroSum = QStringLiteral("ifnull(sum(cast(round(c_g_qty*1000000) as integer)),0),count(1)");

// The keys of a project's rows in the result.
struct Range
{
    qint64 lo = 0, hi = 0;
};

// A project's figures after each of its valid notes from the first one wanted on.
struct Point
{
    qint64 id;
    qint64 volume; // millionths
    qint64 loads;
};

using Span = QVector<QPair<qint64, qint64>>; // a project's valid notes in key order: saleid, volume

// The figures at `from` (the notes before it summed), then after each note of `span` up to `hi`.
QVector<Point> runFrom(qint64 from, qint64 volume, qint64 loads, qint64 hi, const Span &span)
{
    QVector<Point> run;
    run.reserve(span.size() + 1);
    run.push_back({from, volume, loads});
    for (const auto &n : span) {
        if (n.first > hi)
            break;
        volume += n.second;
        ++loads;
        run.push_back({n.first, volume, loads});
    }
    return run;
}

// The project's valid notes with keys from `lo` to `hi`, in key order (idx_ss_sale_company holds
// every figure).
Span notesBetween(db::Connection &conn, qint64 co, qint64 lo, qint64 hi)
{
    Span span;
    for (const auto &r : conn.query(QStringLiteral("select saleid,c_g_qty from ss_sale where companyid=?1 and billstate=0 and "
                                                   "saleid>=?2 and saleid<=?3 order by saleid"),
                                    {co, lo, hi})
                             .rows)
        span.push_back({r[0].toLongLong(), micro(r[1])});
    return span;
}

// Costs beside one note read from an index, in the models that pick the way of reading (as
// measured at 100,000 and 1,000,000 notes): a statement; a seek into a large tree in a
// statement that walks a list; a cluster of rows read on its own (its seeks, its place in the
// lists, its run).
constexpr double kStatementCost = 64, kSeekCost = 64, kClusterCost = 256;
// A note read in one pass over the table, its project looked up.
constexpr double kPassedNoteCost = 4;
// Projects enough that summing every project's wide stretches costs less than looking theirs up.
constexpr qsizetype kManyProjects = 100;

// Whether reading every valid note from the result's first row to the file's last key in one
// pass, at `perNote` each, costs less than `otherCost`; and that first row.
struct OnePass
{
    qint64 lo = std::numeric_limits<qint64>::max();
    bool cheaper = false;
};
OnePass weighOnePass(const QHash<qint64, Range> &ranges, qint64 lastId, double perNote, double otherCost)
{
    OnePass o;
    for (const Range &r : ranges)
        o.lo = qMin(o.lo, r.lo);
    o.cheaper = perNote * double(lastId - o.lo + 1) < otherCost;
    return o;
}

// The rows' projects' figures from every valid note from `lo` on, read in one pass, and their
// totals (volume in millionths, loads).
QHash<qint64, QVector<Point>> runsInOnePass(db::Connection &conn, const QHash<qint64, Range> &ranges, qint64 lo,
                                            const QHash<qint64, QPair<qint64, qint64>> &totals)
{
    QHash<qint64, Span> spans;
    // By key range only ("+" keeps the planner off any index on the state, which would visit
    // every valid note of the file).
    conn.forEachRow(QStringLiteral("select companyid,saleid,c_g_qty from ss_sale where saleid>=?1 and +billstate=0 "
                                   "order by saleid"),
                    {lo}, [&](const db::RowCursor &r) {
                        const qint64 co = r.integer(0);
                        if (!r.isNull(0) && ranges.contains(co))
                            spans[co].push_back({r.integer(1), micro(r.number(2))});
                    });
    QHash<qint64, QVector<Point>> runs;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        const Span &span = spans[it.key()];
        qint64 volume = totals.value(it.key()).first, loads = totals.value(it.key()).second;
        for (const auto &n : span) {
            volume -= n.second;
            --loads;
        }
        runs.insert(it.key(), runFrom(std::numeric_limits<qint64>::min(), volume, loads, it->hi, span));
    }
    return runs;
}

// The widths of the trigger-kept stretches of ss_projectstretches (data/datacfg.d/70-project-stretches.sql):
// narrow ones of 2^10 keys, inside wide ones of 2^16.
constexpr int kNarrowShift = 10, kWideShift = 16;

// A project's wide stretches in key order, with the figures before each.
struct Wide
{
    qint64 stretch, volume, loads, volumeBefore, loadsBefore;
};

// Where a cluster of a project's rows starts reading its notes, the figures before that, and
// its last row.
struct Cluster
{
    qint64 co, from, hi;
    bool narrow; // from the start of a narrow stretch: the narrow ones before it in its wide one add theirs
    qint64 volume, loads;
};

// A JSON array of arrays of integers, bound as one value that json_each() walks.
template<typename Rows, typename Fields>
QString jsonRows(const Rows &rows, Fields fields)
{
    QString out = QStringLiteral("[");
    for (const auto &r : rows) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('[');
        bool first = true;
        for (qint64 v : fields(r)) {
            if (!first)
                out += QLatin1Char(',');
            out += QString::number(v);
            first = false;
        }
        out += QLatin1Char(']');
    }
    return out + QLatin1Char(']');
}

// Each project's rows are read in clusters, each from a start at or before its first row to its
// last: from the start of the first row's wide stretch, the wide stretches before it giving the
// figures before; or from the start of its narrow stretch, the narrow stretches between adding
// theirs. The project's notes are taken as spread evenly over each wide stretch; a row joins the
// cluster before it while reading the notes between costs less than a start of its own. So a
// row costs a bounded read wherever it lies, beside its project's wide stretches (one per 65,536
// keys of the file, lying together, read once per project). Three statements
// in all, each walking a list of projects or clusters ("cross join" keeps the list outside,
// every step an index range). A result over many projects late in the file (a month's
// statement), where the clusters' seeks cost more, reads every note from its first row on in one
// pass instead, the projects' totals summed from their wide stretches.
QHash<qint64, QVector<Point>> runsFromStretches(db::Connection &conn, const QHash<qint64, Range> &ranges,
                                                QHash<qint64, QVector<qint64>> &keys)
{
    // Every wide stretch of each project (summed here: SQLite groups rows of json_each() slowly).
    static const QString wideSql =
        QStringLiteral("select j.value,s.stretch,s.qty_micro,s.trips from json_each(?1) as j cross join ss_projectstretches "
                       "as s on s.shift=16 and s.companyid=j.value");
    // The narrow stretches before a cluster's start in its wide one, and a cluster's notes (by
    // its place in the list).
    static const QString narrowSql = QStringLiteral(
        "select j.value->>0,s.qty_micro,s.trips from json_each(?1) as j cross join ss_projectstretches as s on s.shift=10 "
        "and s.companyid=j.value->>1 and s.stretch>=j.value->>2 and s.stretch<j.value->>3");
    static const QString notesSql = QStringLiteral(
        "select j.key,n.saleid,n.c_g_qty from json_each(?1) as j cross join ss_sale as n on n.companyid=j.value->>0 "
        "and n.billstate=0 and n.saleid>=j.value->>1 and n.saleid<=j.value->>2");
    for (auto &ids : keys) { // a statement's lines repeat their note
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    // One pass over many projects, when it costs less than a cluster for each; their totals are
    // then summed from the file's wide stretches, which lie together, in one pass too.
    const qint64 lastId = conn.scalar(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    const OnePass onePass = weighOnePass(ranges, lastId, kPassedNoteCost, kClusterCost * double(keys.size()));
    if (onePass.cheaper && keys.size() >= kManyProjects) {
        QHash<qint64, QPair<qint64, qint64>> totals;
        conn.forEachRow(QStringLiteral("select companyid,sum(qty_micro),sum(trips) from ss_projectstretches where shift=16 "
                                       "group by companyid"),
                        {}, [&](const db::RowCursor &r) {
                            if (ranges.contains(r.integer(0)))
                                totals.insert(r.integer(0), {r.integer(1), r.integer(2)});
                        });
        return runsInOnePass(conn, ranges, onePass.lo, totals);
    }
    QHash<qint64, QVector<Wide>> wides;
    {
        QString projects; // a flat JSON array
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            projects += (projects.isEmpty() ? QLatin1Char('[') : QLatin1Char(',')) + QString::number(it.key());
        conn.forEachRow(wideSql, {projects + QLatin1Char(']')},
                        [&](const db::RowCursor &r) {
                            wides[r.integer(0)].push_back({r.integer(1), r.integer(2), r.integer(3), 0, 0});
                        });
    }
    QHash<qint64, QPair<qint64, qint64>> totals;
    for (auto it = wides.begin(); it != wides.end(); ++it) {
        std::sort(it->begin(), it->end(), [](const Wide &x, const Wide &y) { return x.stretch < y.stretch; });
        // Figures before each wide stretch.
        qint64 volume = 0, loads = 0;
        for (Wide &w : *it) {
            w.volumeBefore = volume;
            w.loadsBefore = loads;
            volume += w.volume;
            loads += w.loads;
        }
        totals.insert(it.key(), {volume, loads});
    }
    // Or one pass after all, when the clusters cost more (weighed until they do).
    const double onePassCost = kPassedNoteCost * double(lastId - onePass.lo + 1);
    QVector<Cluster> clusters;
    double clustersCost = 0;
    for (auto it = keys.cbegin(); it != keys.cend() && clustersCost <= onePassCost; ++it) {
        const qint64 co = it.key();
        const QVector<qint64> &ids = it.value();
        const QVector<Wide> &ws = wides[co];
        const qint64 volume = totals.value(co).first, loads = totals.value(co).second;
        // The first wide stretch ending after `key`.
        auto wideAt = [&](qint64 key) {
            return std::lower_bound(ws.cbegin(), ws.cend(), key >> kWideShift,
                                    [](const Wide &w, qint64 s) { return w.stretch < s; });
        };
        // The project's notes expected in keys [x, y).
        auto expected = [&](qint64 x, qint64 y) {
            double n = 0;
            for (auto w = wideAt(x); w != ws.cend() && (w->stretch << kWideShift) < y; ++w) {
                const qint64 from = qMax(x, w->stretch << kWideShift), to = qMin(y, (w->stretch + 1) << kWideShift);
                n += double(w->loads) * double(to - from) / double(qint64(1) << kWideShift);
            }
            return n;
        };
        struct Start
        {
            qint64 from;
            bool narrow;
            double cost;
        };
        // Where a cluster whose first row is `id` starts reading, and at what cost.
        auto startFor = [&](qint64 id) {
            const qint64 wide = (id >> kWideShift) << kWideShift, narrow = (id >> kNarrowShift) << kNarrowShift;
            const double fromWide = expected(wide, id);
            const double fromNarrow = kSeekCost + qMin(double((narrow - wide) >> kNarrowShift), expected(wide, narrow))
                                      + expected(narrow, id);
            return fromNarrow < fromWide ? Start{narrow, true, fromNarrow} : Start{wide, false, fromWide};
        };
        for (qsizetype i = 0; i < ids.size();) {
            const Start start = startFor(ids[i]);
            clustersCost += kClusterCost + start.cost;
            qsizetype j = i + 1;
            while (j < ids.size()) {
                // A start at or before the row before always joins, so that the clusters follow each other.
                const Start own = startFor(ids[j]);
                const double between = expected(ids[j - 1], ids[j]);
                if (own.from > ids[j - 1] && between > kClusterCost + own.cost)
                    break;
                clustersCost += between;
                ++j;
            }
            // The wide stretches before the start: all of them past the last.
            const auto w = wideAt(start.from);
            clusters.push_back({co, start.from, ids[j - 1], start.narrow, w == ws.cend() ? volume : w->volumeBefore,
                                w == ws.cend() ? loads : w->loadsBefore});
            i = j;
        }
    }
    if (clustersCost > onePassCost)
        return runsInOnePass(conn, ranges, onePass.lo, totals);
    QVector<std::array<qint64, 4>> narrows; // cluster, project, first and past last narrow stretch
    for (qsizetype i = 0; i < clusters.size(); ++i)
        if (clusters[i].narrow)
            narrows.push_back({i, clusters[i].co, (clusters[i].from >> kWideShift) << (kWideShift - kNarrowShift),
                               clusters[i].from >> kNarrowShift});
    if (!narrows.isEmpty())
        conn.forEachRow(narrowSql, {jsonRows(narrows, [](const auto &n) { return n; })}, [&](const db::RowCursor &r) {
            Cluster &c = clusters[r.integer(0)];
            c.volume += r.integer(1);
            c.loads += r.integer(2);
        });
    QVector<Span> spans(clusters.size());
    conn.forEachRow(notesSql, {jsonRows(clusters, [](const Cluster &c) { return std::array<qint64, 3>{c.co, c.from, c.hi}; })},
                    [&](const db::RowCursor &r) { spans[r.integer(0)].push_back({r.integer(1), micro(r.number(2))}); });
    QHash<qint64, QVector<Point>> runs;
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        const Cluster &c = clusters[i];
        Span &span = spans[i];
        std::sort(span.begin(), span.end());
        runs[c.co] += runFrom(c.from - 1, c.volume, c.loads, c.hi, span);
    }
    return runs;
}

// Without the stretches (a file made before them): the notes before the first row of each
// project in the result, summed, and then those among its rows. The notes before are read from
// whichever end is nearer: summed forward from the project's first note, or taken as the
// project's kept totals (ss_projecttotals) less the notes after its last row (each side one
// index range). A result late in the file over many projects (a month's statement) reads every
// note from its first row on in one pass instead. Without either table always forward.
QHash<qint64, QVector<Point>> runsFromProjectTotals(db::Connection &conn, const QHash<qint64, Range> &ranges)
{
    const bool kept = conn.hasTable(QStringLiteral("ss_projecttotals"));
    QHash<qint64, QPair<qint64, qint64>> totals; // project -> volume (millionths), loads
    if (kept) {
        if (ranges.size() <= 32) {
            for (auto it = ranges.cbegin(); it != ranges.cend(); ++it)
                for (const auto &r : conn.query(QStringLiteral("select qty_micro,trips from ss_projecttotals where "
                                                               "companyid=?1"),
                                                {it.key()})
                                         .rows)
                    totals.insert(it.key(), {r[0].toLongLong(), r[1].toLongLong()});
        } else {
            for (const auto &r : conn.query(QStringLiteral("select companyid,qty_micro,trips from ss_projecttotals")).rows)
                totals.insert(r[0].toLongLong(), {r[1].toLongLong(), r[2].toLongLong()});
        }
    }
    // Two statements: SQLite reads min() or max() alone from the key's ends, both together by a scan.
    const qint64 firstId = conn.scalar(QStringLiteral("select min(saleid) from ss_sale")).toLongLong();
    const qint64 lastId = conn.scalar(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    // Notes read each way, a project's notes taken as spread evenly over the file's keys; a
    // note read through the table in one pass weighs twice one read from the index.
    const double width = double(qMax<qint64>(1, lastId - firstId + 1));
    double byProject = 0;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        const double before = double(it->lo - firstId), after = double(lastId - it->hi);
        const double outside = kept ? qMin(before, after) : before;
        byProject += 2 * kStatementCost + totals.value(it.key()).second * (outside + double(it->hi - it->lo + 1)) / width;
    }
    if (kept) {
        const OnePass onePass = weighOnePass(ranges, lastId, 2, byProject);
        if (onePass.cheaper)
            return runsInOnePass(conn, ranges, onePass.lo, totals);
    }
    QHash<qint64, QVector<Point>> runs;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        const qint64 co = it.key();
        const Span span = notesBetween(conn, co, it->lo, it->hi);
        qint64 spanVolume = 0;
        for (const auto &n : span)
            spanVolume += n.second;
        qint64 volume = 0, loads = 0;
        if (kept && it->lo - firstId > lastId - it->hi) {
            const db::ResultSet later = conn.query(QStringLiteral("select ") + kMicroSum
                                                       + QStringLiteral(" from ss_sale where companyid=?1 and "
                                                                        "billstate=0 and saleid>?2"),
                                                   {co, it->hi});
            volume = totals.value(co).first - later.rows[0][0].toLongLong() - spanVolume;
            loads = totals.value(co).second - later.rows[0][1].toLongLong() - span.size();
        } else {
            const db::ResultSet earlier = conn.query(QStringLiteral("select ") + kMicroSum
                                                         + QStringLiteral(" from ss_sale where companyid=?1 and "
                                                                          "billstate=0 and saleid<?2"),
                                                     {co, it->lo});
            volume = earlier.rows[0][0].toLongLong();
            loads = earlier.rows[0][1].toLongLong();
        }
        runs.insert(co, runFrom(std::numeric_limits<qint64>::min(), volume, loads, it->hi, span));
    }
    return runs;
}

} // namespace

// A note's figures are the sum over its project's valid notes up to it, worked out for the
// rows' projects only, from the trigger-kept sums the file holds.
void FillRunningTotals(db::Connection &conn, db::ResultSet &rs)
{
    const int gCol = rs.fieldIndex(RunningVolumeField), cCol = rs.fieldIndex(RunningLoadsField);
    if (gCol < 0 && cCol < 0)
        return;
    const int idCol = rs.fieldIndex(QStringLiteral("saleid"));
    const int coCol = rs.fieldIndex(QStringLiteral("companyid"));
    if (idCol < 0 || coCol < 0)
        throw db::DbError("running totals need the rows' saleid and companyid");
    QHash<qint64, Range> ranges;
    QHash<qint64, QVector<qint64>> keys; // project -> its rows' keys
    for (const auto &row : rs.rows) {
        if (row[idCol].isNull() || row[coCol].isNull())
            continue;
        const qint64 id = row[idCol].toLongLong(), co = row[coCol].toLongLong();
        keys[co].push_back(id);
        auto it = ranges.find(co);
        if (it == ranges.end())
            ranges.insert(co, {id, id});
        else {
            it->lo = qMin(it->lo, id);
            it->hi = qMax(it->hi, id);
        }
    }
    QHash<qint64, QVector<Point>> runs;
    if (!ranges.isEmpty()) {
        // One snapshot for the kept sums and the notes read beside them.
        db::ReadSnapshot snapshot(conn);
        runs = conn.hasTable(QStringLiteral("ss_projectstretches")) ? runsFromStretches(conn, ranges, keys)
                                                                     : runsFromProjectTotals(conn, ranges);
    }
    for (auto &row : rs.rows) {
        qint64 volume = 0, loads = 0;
        if (!row[idCol].isNull() && !row[coCol].isNull()) {
            const qint64 id = row[idCol].toLongLong();
            const QVector<Point> &run = runs[row[coCol].toLongLong()];
            // The last point at or before the note.
            auto at = std::upper_bound(run.cbegin(), run.cend(), id, [](qint64 v, const Point &p) { return v < p.id; });
            volume = (at - 1)->volume;
            loads = (at - 1)->loads;
        }
        // A sum over no note is null, as the correlated sum gives.
        if (gCol >= 0)
            row[gCol] = loads == 0 ? QVariant() : QVariant(volume / 1e6);
        if (cCol >= 0)
            row[cCol] = loads;
    }
}
