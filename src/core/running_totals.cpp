#include "running_totals.h"

#include <QHash>
#include <QPair>
#include <QVector>
#include <algorithm>
#include <array>
#include <limits>

#include "core/money.h"
#include "platform/db/db_error.h"

const QString RunningVolumeField = QStringLiteral("by_t_b_g_qty");
const QString RunningLoadsField = QStringLiteral("by_t_b_c_qty");

namespace {

// Volumes in whole millionths, as the trigger-kept sums are: integer sums do not drift.
qint64 micro(const QVariant &v) { return Millionths(v.toDouble()); }

const QString kMicroSum = MillionthsSumSql(QStringLiteral("c_g_qty")) + QStringLiteral(",count(1)");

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

// The widths of the trigger-kept stretches of ss_projectstretches (data/datacfg.d/70-project-stretches.sql):
// narrow ones of 2^10 keys, inside wide ones of 2^16.
constexpr int kNarrowShift = 10, kWideShift = 16;

// Projects' totals from the kept sums: project, volume (millionths), loads; by project.
using KeptTotals = std::vector<std::array<qint64, 3>>;

// A project's volume (millionths) and loads in `totals`, zeros for a project without any.
QPair<qint64, qint64> totalOf(const KeptTotals &totals, qint64 co)
{
    const auto it = std::lower_bound(totals.cbegin(), totals.cend(), co,
                                     [](const std::array<qint64, 3> &t, qint64 c) { return t[0] < c; });
    return it != totals.cend() && (*it)[0] == co ? QPair<qint64, qint64>((*it)[1], (*it)[2]) : QPair<qint64, qint64>(0, 0);
}

// The projects of the rows, ascending.
std::vector<qint64> projectsOf(const QHash<qint64, Range> &ranges)
{
    std::vector<qint64> out(ranges.keyBegin(), ranges.keyEnd());
    std::sort(out.begin(), out.end());
    return out;
}

// A project's seek into its kept sums, in rows read (as measured at 100,000 and 1,000,000 notes).
constexpr double kProjectSeekCost = 8;

// The totals (volume in millionths, loads) of `projects` (ascending) from the sums the file
// keeps, `lastId` its last note's key; false in a file that keeps none. Every project's rows are
// scanned when they are few beside the projects asked for (each project's rows lie together);
// else each project's are sought.
bool keptTotals(db::Connection &conn, const std::vector<qint64> &projects, qint64 lastId, KeptTotals &totals)
{
    const bool stretches = conn.hasTable(QStringLiteral("ss_projectstretches"));
    if (!stretches && !conn.hasTable(QStringLiteral("ss_projecttotals")))
        return false;
    // A project's wide stretches (at most one per 65,536 keys) or its one row.
    qint64 projectsInFile = 0;
    conn.forEachRow(QStringLiteral("select count(*) from aa_company"), {},
                    [&](const db::RowCursor &r) { projectsInFile = r.integer(0); });
    const double rowsOfProject = stretches ? double((lastId >> kWideShift) + 1) : 1;
    const bool scan = double(projectsInFile) * rowsOfProject <= double(projects.size()) * (kProjectSeekCost + rowsOfProject);
    QString sql;
    QVariantList params;
    if (scan) {
        sql = stretches ? QStringLiteral("select companyid,qty_micro,trips from ss_projectstretches where shift=16")
                        : QStringLiteral("select companyid,qty_micro,trips from ss_projecttotals");
    } else {
        QString list; // a flat JSON array
        for (qint64 co : projects)
            list += (list.isEmpty() ? QLatin1Char('[') : QLatin1Char(',')) + QString::number(co);
        params << list + QLatin1Char(']');
        sql = stretches ? QStringLiteral("select s.companyid,s.qty_micro,s.trips from json_each(?1) as j cross join "
                                         "ss_projectstretches as s on s.shift=16 and s.companyid=j.value")
                        : QStringLiteral("select t.companyid,t.qty_micro,t.trips from json_each(?1) as j cross join "
                                         "ss_projecttotals as t on t.companyid=j.value");
    }
    // Summed here (SQLite groups rows of json_each() slowly); rows of projects not asked for
    // are passed over.
    totals.reserve(projects.size());
    auto want = projects.cbegin(); // rows come by project: the projects are walked alongside
    conn.forEachRow(sql, params, [&](const db::RowCursor &r) {
        const qint64 co = r.integer(0);
        if (!totals.empty() && totals.back()[0] == co) {
            totals.back()[1] += r.integer(1);
            totals.back()[2] += r.integer(2);
            return;
        }
        if (want != projects.cend() && *want < co)
            want = std::lower_bound(want, projects.cend(), co);
        else if (want != projects.cbegin() && want[-1] >= co)
            want = std::lower_bound(projects.cbegin(), want, co);
        if (want != projects.cend() && *want == co)
            totals.push_back({co, r.integer(1), r.integer(2)});
    });
    // By project, each once, whatever order the rows came in.
    std::sort(totals.begin(), totals.end());
    size_t kept = 0;
    for (size_t i = 0; i < totals.size(); ++i) {
        if (kept > 0 && totals[kept - 1][0] == totals[i][0]) {
            totals[kept - 1][1] += totals[i][1];
            totals[kept - 1][2] += totals[i][2];
        } else {
            totals[kept++] = totals[i];
        }
    }
    totals.resize(kept);
    return true;
}

// The rows' projects' figures from every valid note from `lo` on, read in one pass, and their
// totals (volume in millionths, loads).
QHash<qint64, QVector<Point>> runsInOnePass(db::Connection &conn, const QHash<qint64, Range> &ranges, qint64 lo,
                                            const KeptTotals &totals)
{
    QHash<qint64, Span> spans;
    // By key range only ("+" keeps the planner off any index on the state, which would visit
    // every valid note of the file).
    conn.forEachRow(QStringLiteral("select companyid,saleid,c_g_qty from ss_sale where saleid>=?1 and +billstate=0 "
                                   "order by saleid"),
                    {lo}, [&](const db::RowCursor &r) {
                        const qint64 co = r.integer(0);
                        if (!r.isNull(0) && ranges.contains(co))
                            spans[co].push_back({r.integer(1), Millionths(r.number(2))});
                    });
    QHash<qint64, QVector<Point>> runs;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        const Span &span = spans[it.key()];
        auto [volume, loads] = totalOf(totals, it.key());
        for (const auto &n : span) {
            volume -= n.second;
            --loads;
        }
        runs.insert(it.key(), runFrom(std::numeric_limits<qint64>::min(), volume, loads, it->hi, span));
    }
    return runs;
}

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
    // then the sums of their wide stretches, which lie together.
    const qint64 lastId = conn.scalar(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    const OnePass onePass = weighOnePass(ranges, lastId, kPassedNoteCost, kClusterCost * double(keys.size()));
    if (onePass.cheaper && keys.size() >= kManyProjects) {
        KeptTotals totals;
        keptTotals(conn, projectsOf(ranges), lastId, totals);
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
    KeptTotals totals;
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
        totals.push_back({it.key(), volume, loads});
    }
    std::sort(totals.begin(), totals.end());
    // Or one pass after all, when the clusters cost more (weighed until they do).
    const double onePassCost = kPassedNoteCost * double(lastId - onePass.lo + 1);
    QVector<Cluster> clusters;
    double clustersCost = 0;
    for (auto it = keys.cbegin(); it != keys.cend() && clustersCost <= onePassCost; ++it) {
        const qint64 co = it.key();
        const QVector<qint64> &ids = it.value();
        const QVector<Wide> &ws = wides[co];
        const auto [volume, loads] = totalOf(totals, co);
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
                    [&](const db::RowCursor &r) { spans[r.integer(0)].push_back({r.integer(1), Millionths(r.number(2))}); });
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
    // Two statements: SQLite reads min() or max() alone from the key's ends, both together by a scan.
    const qint64 firstId = conn.scalar(QStringLiteral("select min(saleid) from ss_sale")).toLongLong();
    const qint64 lastId = conn.scalar(QStringLiteral("select max(saleid) from ss_sale")).toLongLong();
    KeptTotals totals;
    const bool kept = keptTotals(conn, projectsOf(ranges), lastId, totals);
    // Notes read each way, a project's notes taken as spread evenly over the file's keys; a
    // note read through the table in one pass weighs twice one read from the index.
    const double width = double(qMax<qint64>(1, lastId - firstId + 1));
    double byProject = 0;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        const double before = double(it->lo - firstId), after = double(lastId - it->hi);
        const double outside = kept ? qMin(before, after) : before;
        byProject += 2 * kStatementCost + totalOf(totals, it.key()).second * (outside + double(it->hi - it->lo + 1)) / width;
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
            const auto [total, totalLoads] = totalOf(totals, co);
            volume = total - later.rows[0][0].toLongLong() - spanVolume;
            loads = totalLoads - later.rows[0][1].toLongLong() - span.size();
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

// A cell's integer, or false for a null cell; an integer cell is read in place.
bool integerOf(const QVariant &v, qint64 &out)
{
    if (v.typeId() == QMetaType::LongLong) {
        out = *static_cast<const qlonglong *>(v.constData());
        return true;
    }
    if (v.isNull())
        return false;
    out = v.toLongLong();
    return true;
}

// A seek into the notes' table beside the rows read (measured at 1,000,000 notes), in the units
// of kPassedNoteCost.
constexpr double kGapCost = 16;
// The columns of the rows the figures are filled from and into.
struct Columns
{
    int id, co, state, volume, g, c;
};

// Writes a row's figures; a sum over no note is null, as the correlated sum gives.
void setFigures(db::ResultSet &rs, int row, const Columns &cols, qint64 volume, qint64 loads)
{
    if (cols.g >= 0)
        rs.setValue(row, cols.g, loads == 0 ? QVariant() : QVariant(double(volume) / 1e6));
    if (cols.c >= 0)
        rs.setValue(row, cols.c, qlonglong(loads));
}

// The rows' projects in ascending order, each found by its number: through a table by number
// when the numbers lie close together (a plant's projects are numbered one after another), else
// by a search.
class ProjectIndex
{
public:
    template<typename Projects>
    explicit ProjectIndex(const Projects &each)
    {
        qint64 lo = std::numeric_limits<qint64>::max(), hi = std::numeric_limits<qint64>::min();
        size_t count = 0;
        each([&](qint64 co) {
            lo = qMin(lo, co);
            hi = qMax(hi, co);
            ++count;
        });
        if (count == 0)
            return;
        if (hi - lo < qint64(8 * count + 4096)) {
            lo_ = lo;
            std::vector<char> seen(size_t(hi - lo + 1), 0);
            each([&](qint64 co) { seen[size_t(co - lo)] = 1; });
            slot_.assign(seen.size(), -1);
            for (size_t i = 0; i < seen.size(); ++i)
                if (seen[i]) {
                    slot_[i] = int(projects_.size());
                    projects_.push_back(lo + qint64(i));
                }
        } else {
            each([&](qint64 co) { projects_.push_back(co); });
            std::sort(projects_.begin(), projects_.end());
            projects_.erase(std::unique(projects_.begin(), projects_.end()), projects_.end());
        }
    }
    const std::vector<qint64> &projects() const { return projects_; }
    // The place of project `co` among them, -1 for none.
    int at(qint64 co) const
    {
        if (!slot_.empty())
            return co < lo_ || co - lo_ >= qint64(slot_.size()) ? -1 : slot_[size_t(co - lo_)];
        const auto it = std::lower_bound(projects_.cbegin(), projects_.cend(), co);
        return it != projects_.cend() && *it == co ? int(it - projects_.cbegin()) : -1;
    }

private:
    std::vector<qint64> projects_;
    std::vector<int> slot_; // by number from lo_, when the numbers lie close together
    qint64 lo_ = 0;
};

// A row of a note: its key, project, volume in millionths, whether the note is valid.
struct Held
{
    qint64 id, co, volume;
    int row;
    bool hasProject, valid;
};

// The figures of rows read in the snapshot still open that hold every note from their first
// key to the file's last but for a few (a month's statement late in the file: the period's
// notes, less the voided ones and the few of other days). A project's notes after a row are
// then the rows' own and those few, read by the keys' gaps between the rows, so a row's figures
// are its project's kept total less its notes after it, summed walking back from the last key.
// False, and nothing written, when the gaps cost more than reading the notes the other ways, a
// state or volume is not the number the kept sums take it for, or the file keeps no totals.
bool fillFromHeldNotes(db::Connection &conn, db::ResultSet &rs, const Columns &cols)
{
    std::vector<Held> held;
    const int count = rs.rowCount();
    held.reserve(size_t(count));
    std::vector<int> loose; // rows without a note: no note of a project comes up to them
    for (int i = 0; i < count; ++i) {
        Held n{0, 0, 0, i, false, false};
        if (!integerOf(rs.value(i, cols.id), n.id)) {
            loose.push_back(i);
            continue;
        }
        n.hasProject = integerOf(rs.value(i, cols.co), n.co);
        const QVariant state = rs.value(i, cols.state), volume = rs.value(i, cols.volume);
        if (state.typeId() == QMetaType::LongLong)
            n.valid = *static_cast<const qlonglong *>(state.constData()) == 0;
        else if (!state.isNull())
            return false;
        if (volume.typeId() == QMetaType::Double || volume.typeId() == QMetaType::LongLong)
            n.volume = Millionths(volume.toDouble());
        else if (!volume.isNull())
            return false;
        held.push_back(n);
    }
    if (held.empty())
        return false;
    // By key, a note's rows in their order: a period's rows read by date mostly are already.
    auto byKey = [](const Held &x, const Held &y) { return x.id < y.id; };
    if (!std::is_sorted(held.cbegin(), held.cend(), byKey))
        std::stable_sort(held.begin(), held.end(), byKey);
    qint64 lastId = 0;
    conn.forEachRow(QStringLiteral("select max(saleid) from ss_sale"), {},
                    [&](const db::RowCursor &r) { lastId = r.integer(0); });
    if (lastId < held.back().id)
        return false; // rows beyond the file's last key: not read in this snapshot
    QString gaps; // a JSON array of [after, before] key ranges holding no row
    qsizetype gapCount = 0;
    qint64 gapKeys = 0;
    auto gap = [&](qint64 after, qint64 before) {
        if (before - after < 2)
            return;
        gaps += (gaps.isEmpty() ? QStringLiteral("[[") : QStringLiteral(",[")) + QString::number(after)
                + QLatin1Char(',') + QString::number(before) + QLatin1Char(']');
        ++gapCount;
        gapKeys += before - after - 1;
    };
    for (size_t i = 1; i < held.size(); ++i)
        gap(held[i - 1].id, held[i].id);
    gap(held.back().id, lastId + 1);
    const ProjectIndex index([&](const auto &take) {
        for (const Held &n : held)
            if (n.hasProject)
                take(n.co);
    });
    const std::vector<qint64> &projects = index.projects();
    // A gap costs a seek among the pages the rows were read from and its keys as notes passed;
    // against one pass over every key from the first row on, or a cluster for each project.
    const double gapsCost = kGapCost * double(gapCount) + kPassedNoteCost * double(gapKeys);
    if (gapsCost > kPassedNoteCost * double(lastId - held.front().id + 1)
        || gapsCost > kClusterCost * double(projects.size()))
        return false;
    KeptTotals totals;
    if (!keptTotals(conn, projects, lastId, totals))
        return false;
    // Each project's total, less its valid notes after the note at hand.
    struct Left
    {
        qint64 volume = 0, loads = 0;
    };
    std::vector<Left> left(projects.size());
    for (const auto &t : totals)
        left[size_t(index.at(t[0]))] = {t[1], t[2]};
    auto leftOf = [&](qint64 co) -> Left & { return left[size_t(index.at(co))]; };
    struct Read
    {
        qint64 id, co, volume;
    };
    std::vector<Read> between; // the gaps' valid notes of the rows' projects, by key
    if (gapCount > 0) {
        conn.forEachRow(QStringLiteral("select n.companyid,n.saleid,n.c_g_qty from json_each(?1) as j cross join ss_sale as n "
                                       "on n.saleid>j.value->>0 and n.saleid<j.value->>1 where n.billstate=0"),
                        {gaps + QLatin1Char(']')}, [&](const db::RowCursor &r) {
                            if (!r.isNull(0) && index.at(r.integer(0)) >= 0)
                                between.push_back({r.integer(1), r.integer(0), Millionths(r.number(2))});
                        });
        auto readByKey = [](const Read &x, const Read &y) { return x.id < y.id; };
        if (!std::is_sorted(between.cbegin(), between.cend(), readByKey))
            std::sort(between.begin(), between.end(), readByKey);
    }
    // From the last key back: a note's rows get what is left of its project's total, then its
    // own volume leaves it (once, whatever its rows).
    auto next = between.crbegin();
    for (size_t end = held.size(); end > 0;) {
        const Held &n = held[end - 1];
        for (; next != between.crend() && next->id > n.id; ++next) {
            Left &l = leftOf(next->co);
            l.volume -= next->volume;
            --l.loads;
        }
        size_t first = end - 1;
        while (first > 0 && held[first - 1].id == n.id)
            --first;
        if (n.hasProject) {
            Left &l = leftOf(n.co);
            for (size_t i = first; i < end; ++i)
                setFigures(rs, held[i].row, cols, l.volume, l.loads);
            if (n.valid) {
                l.volume -= n.volume;
                --l.loads;
            }
        } else {
            for (size_t i = first; i < end; ++i)
                setFigures(rs, held[i].row, cols, 0, 0);
        }
        end = first;
    }
    for (int row : loose)
        setFigures(rs, row, cols, 0, 0);
    return true;
}

// The figures of each row from its project's run, read project by project in key order.
void fillFromRuns(db::ResultSet &rs, const Columns &cols, const QHash<qint64, QVector<Point>> &runs)
{
    struct At
    {
        qint64 co, id;
        int row;
    };
    std::vector<At> rows;
    const int count = rs.rowCount();
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        At a{0, 0, i};
        if (integerOf(rs.value(i, cols.id), a.id) && integerOf(rs.value(i, cols.co), a.co))
            rows.push_back(a);
        else // no note or no project: no valid note of a project comes up to it
            setFigures(rs, i, cols, 0, 0);
    }
    std::sort(rows.begin(), rows.end(), [](const At &x, const At &y) { return x.co != y.co ? x.co < y.co : x.id < y.id; });
    static const QVector<Point> none;
    const QVector<Point> *run = &none;
    qsizetype at = 0; // the run's point past the row before, in the same project
    for (size_t i = 0; i < rows.size(); ++i) {
        const At &a = rows[i];
        if (i == 0 || a.co != rows[i - 1].co) {
            const auto found = runs.constFind(a.co);
            run = found == runs.cend() ? &none : &*found;
            at = 0;
        }
        // The last point at or before the note.
        while (at < run->size() && (*run)[at].id <= a.id)
            ++at;
        setFigures(rs, a.row, cols, at > 0 ? (*run)[at - 1].volume : 0, at > 0 ? (*run)[at - 1].loads : 0);
    }
}

// A note's figures are the sum over its project's valid notes up to it, worked out for the
// rows' projects only, from the trigger-kept sums the file holds.
void fill(db::Connection &conn, db::ResultSet &rs, bool rowsCurrent)
{
    Columns cols{rs.fieldIndex(QStringLiteral("saleid")), rs.fieldIndex(QStringLiteral("companyid")),
                 rs.fieldIndex(QStringLiteral("billstate")), rs.fieldIndex(QStringLiteral("c_g_qty")),
                 rs.fieldIndex(RunningVolumeField), rs.fieldIndex(RunningLoadsField)};
    if (cols.g < 0 && cols.c < 0)
        return;
    if (cols.id < 0 || cols.co < 0)
        throw db::DbError("running totals need the rows' saleid and companyid");
    if (rowsCurrent && conn.inTransaction() && cols.state >= 0 && cols.volume >= 0 && fillFromHeldNotes(conn, rs, cols))
        return;
    QHash<qint64, Range> ranges;
    QHash<qint64, QVector<qint64>> keys; // project -> its rows' keys
    for (int i = 0, count = rs.rowCount(); i < count; ++i) {
        qint64 id = 0, co = 0;
        if (!integerOf(rs.value(i, cols.id), id) || !integerOf(rs.value(i, cols.co), co))
            continue;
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
    fillFromRuns(rs, cols, runs);
}

} // namespace

void FillRunningTotals(db::Connection &conn, db::ResultSet &rs) { fill(conn, rs, false); }

void FillRunningTotalsOfRead(db::Connection &conn, db::ResultSet &rs) { fill(conn, rs, true); }
