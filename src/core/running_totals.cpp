#include "running_totals.h"

#include <QHash>
#include <QPair>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/db/db_error.h"

const QString RunningVolumeField = QStringLiteral("by_t_b_g_qty");
const QString RunningLoadsField = QStringLiteral("by_t_b_c_qty");

namespace {

// Volumes in whole millionths, as the trigger-kept sums are: integer sums do not drift.
qint64 micro(const QVariant &v) { return qint64(std::llround(v.toDouble() * 1e6)); }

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

// The widths of the trigger-kept stretches of ss_projectstretches (data/datacfg.d/70-project-stretches.sql):
// narrow ones of 2^10 keys, inside wide ones of 2^16.
constexpr int kNarrowShift = 10, kWideShift = 16;

// Each project's rows are read in clusters: a row less than a narrow stretch after the one
// before it joins its cluster. A cluster starts from the figures before its first row's narrow
// stretch, summed from the project's wide stretches before it and the narrow ones between, and
// goes on through the project's notes from there to its last row: a bounded read however large
// the file and wherever the rows lie.
QHash<qint64, QVector<Point>> runsFromStretches(db::Connection &conn, QHash<qint64, QVector<qint64>> &keys)
{
    static const QString before = QStringLiteral(
        "select ifnull(sum(q),0),ifnull(sum(t),0) from (select qty_micro as q,trips as t from ss_projectstretches where "
        "companyid=?1 and shift=16 and stretch<?2 union all select qty_micro,trips from ss_projectstretches where "
        "companyid=?1 and shift=10 and stretch>=?3 and stretch<?4)");
    QHash<qint64, QVector<Point>> runs;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const qint64 co = it.key();
        QVector<qint64> &ids = it.value();
        std::sort(ids.begin(), ids.end());
        QVector<Point> &run = runs[co];
        for (qsizetype i = 0; i < ids.size();) {
            qsizetype j = i + 1;
            while (j < ids.size() && ids[j] - ids[j - 1] < (qint64(1) << kNarrowShift))
                ++j;
            const qint64 lo = ids[i], hi = ids[j - 1];
            const qint64 wide = lo >> kWideShift, narrow = lo >> kNarrowShift;
            const db::Row sums = conn.query(before, {co, wide, wide << (kWideShift - kNarrowShift), narrow}).rows.at(0);
            const qint64 from = narrow << kNarrowShift;
            run += runFrom(from - 1, sums[0].toLongLong(), sums[1].toLongLong(), hi, notesBetween(conn, co, from, hi));
            i = j;
        }
    }
    return runs;
}

// A statement's cost beside one note read, in the model that picks the way of reading.
constexpr double kStatementCost = 64;

// Without the stretches (a file made before them): the notes before the first row of each
// project in the result, summed, and then those among its rows. The notes before are read from
// whichever end is nearer: summed forward from the project's first note, or taken as the
// project's kept totals (ss_projecttotals) less the notes after its last row (each side one
// index range). A result late in the file over many projects (a month's statement) reads every
// note from its first row on in one pass instead. Without either table always forward.
QHash<qint64, QVector<Point>> runsFromProjectTotals(db::Connection &conn, const QHash<qint64, Range> &ranges)
{
    QHash<qint64, QVector<Point>> runs;
    // Two statements: SQLite reads min() or max() alone from the key's ends, both together by a scan.
    const qint64 firstId = conn.scalar(QStringLiteral("select min(saleid) from ss_sale")).toLongLong();
    const qint64 lastId = conn.scalar(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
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
    qint64 lo = std::numeric_limits<qint64>::max();
    for (const Range &r : ranges)
        lo = qMin(lo, r.lo);
    // Notes read each way, a project's notes taken as spread evenly over the file's keys; a
    // note read through the table weighs twice one read from the index.
    const double width = double(qMax<qint64>(1, lastId - firstId + 1));
    double byProject = 0;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        const double before = double(it->lo - firstId), after = double(lastId - it->hi);
        const double outside = kept ? qMin(before, after) : before;
        byProject += 2 * kStatementCost + totals.value(it.key()).second * (outside + double(it->hi - it->lo + 1)) / width;
    }
    const bool onePass = kept && 2.0 * double(lastId - lo + 1) < byProject;
    if (onePass) {
        QHash<qint64, Span> spans;
        // By key range only ("+" keeps the planner off any index on the state, which would
        // visit every valid note of the file).
        for (const auto &r : conn.query(QStringLiteral("select companyid,saleid,c_g_qty from ss_sale where saleid>=?1 and "
                                                       "+billstate=0 order by saleid"),
                                        {lo})
                                 .rows) {
            const qint64 co = r[0].toLongLong();
            if (!r[0].isNull() && ranges.contains(co))
                spans[co].push_back({r[1].toLongLong(), micro(r[2])});
        }
        for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
            const Span &span = spans[it.key()];
            qint64 volume = totals.value(it.key()).first, loads = totals.value(it.key()).second;
            for (const auto &n : span) {
                volume -= n.second;
                --loads;
            }
            runs.insert(it.key(), runFrom(std::numeric_limits<qint64>::min(), volume, loads, it->hi, span));
        }
    } else {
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
        runs = conn.hasTable(QStringLiteral("ss_projectstretches")) ? runsFromStretches(conn, keys)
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
