#include "bill_code.h"

#include <stdexcept>

#include "globals.h"
#include "platform/db/connection.h"
#include "text_routines.h"

namespace {

// Highest key stored in a table, by its key column; 0 for an empty or unknown table.
qint64 highestStoredKey(db::Connection &conn, const QString &table)
{
    const QString key =
        conn.scalar(QStringLiteral("select name from pragma_table_info(?1) where pk=1"), {table}).toString();
    if (key.isEmpty())
        return 0;
    auto quoted = [](QString name) { return '"' + name.replace('"', QLatin1String("\"\"")) + '"'; };
    return conn.scalar("select max(" + quoted(key) + ") from " + quoted(table)).toLongLong();
}

} // namespace

int NextTableKey(const QString &table, db::Connection &conn)
{
    int key = 0;
    try {
        const QVariant maxkey = conn.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename=?1"), {table});
        if (!maxkey.isValid()) {
            // A lost counter (or rows put in by other means) starts after the rows already
            // there: starting at 1 would make every insert collide with a stored key.
            const int first = int(highestStoredKey(conn, table) + 1);
            conn.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey)values(?1,?2)"), {table, first});
            key = first;
        } else {
            key = maxkey.toInt() + 1;
            conn.exec(QStringLiteral("update xt_tablekey set maxkey=maxkey+1 where tablename=?1"), {table});
        }
    } catch (...) {
    }
    return key;
}

int BillCodeTail(const QString &code, const QString &width)
{
    const int n = width.toInt();
    if (code.size() < n)
        return 0;
    const QString last = code.right(n);
    int i = last.size();
    while (i > 0 && last[i - 1] >= QLatin1Char('0') && last[i - 1] <= QLatin1Char('9'))
        --i;
    bool ok = false;
    const int v = last.mid(i).toInt(&ok);
    if (!ok)
        throw std::invalid_argument("not a serial: " + code.toStdString());
    return v;
}

QString PadNumber(const QString &tmpl, qint64 number)
{
    const QString digits = QString::number(number);
    if (digits.size() >= tmpl.size())
        return digits;
    return tmpl.left(tmpl.size() - digits.size()) + digits;
}

namespace {

// The code of a serial: zero-padded to the width, or all its digits once it outgrew it.
QString composeCode(const QString &prefix, qint64 serial, int width)
{
    const QString digits = QString::number(serial);
    if (digits.size() <= width)
        return prefix + PadNumber(QStringLiteral("000000000000000"), serial).right(width);
    return prefix + digits;
}

bool codeTaken(db::Connection &conn, const QString &table, const QString &column, const QString &code)
{
    return conn.scalar("select 1 from " + table + " where " + column + "=?1 limit 1", {code}).isValid();
}

// The most digits a serial may have: it must stay within an integer.
constexpr qint64 kHighestSerial = 999999999999999999LL;

// A free serial above `taken` (whose code is stored), by point lookups of the code index only:
// probes at doubling distances until a free one, then halves between the last taken and the
// first free until a taken serial is followed by a free one, which is the answer. Over unbroken
// serials that is the one after the highest; where notes were deleted it may be a gap's first
// serial, never a stored code: the answer is always a serial whose lookup found its code free.
// 0 when none is free up to the highest serial.
qint64 freeSerialAbove(db::Connection &conn, const QString &table, const QString &column, const QString &prefix,
                       int width, qint64 taken)
{
    auto free = [&](qint64 serial) { return !codeTaken(conn, table, column, composeCode(prefix, serial, width)); };
    qint64 freeOne = 0;
    for (qint64 step = 1; !freeOne; step *= 2) {
        if (taken >= kHighestSerial)
            return 0;
        const qint64 probe = kHighestSerial - taken <= step ? kHighestSerial : taken + step;
        if (free(probe))
            freeOne = probe;
        else
            taken = probe;
    }
    while (freeOne - taken > 1) {
        const qint64 mid = taken + (freeOne - taken) / 2;
        if (free(mid))
            freeOne = mid;
        else
            taken = mid;
    }
    return freeOne;
}

} // namespace

QString MakeBillCode(int rule, db::Connection &conn, const QDate &today)
{
    try {
        const db::ResultSet cfg = conn.query(
            QStringLiteral("select billmark,codetype,separator,startno,tablename,dateseparator,notype,departmentlimit "
                           "from xt_billconfig where billconfigid=?1"),
            {rule});
        if (cfg.isEmpty())
            return QString();
        const db::Row &c = cfg.rows[0];
        const QString billmark = c[0].toString(), codetype = c[1].toString(), sep = c[2].toString(),
                      startno = c[3].toString(), table = c[4].toString();
        const bool dateSep = c[5].toInt() != 0, noType = c[6].toInt() != 0, deptLimit = c[7].toInt() != 0;
        if (table.isEmpty())
            return QString();
        const int n = startno.size();
        const QString column = table.left(3) == QLatin1String("aa_") ? "tablecode" : "billcode";
        const QString d = dateSep ? sep : QString();
        auto digits = [](int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };
        const QString yyyy = digits(today.year(), 4), mm = digits(today.month(), 2), dd = digits(today.day(), 2);

        QString p;
        if (codetype == QStringLiteral("年"))
            p = billmark + sep + yyyy + sep;
        else if (codetype == QStringLiteral("年月"))
            p = billmark + sep + yyyy + d + mm + sep;
        else if (codetype == QStringLiteral("月年"))
            p = billmark + sep + mm + d + yyyy + sep;
        else if (codetype == QStringLiteral("年月日"))
            p = billmark + sep + yyyy + d + mm + d + dd + sep;
        else if (codetype == QStringLiteral("月日年"))
            p = billmark + sep + mm + d + dd + d + yyyy + sep;
        else
            p = billmark + sep;

        if (deptLimit && !CurDepartment.isEmpty()) {
            const QString mark = conn.scalar("select billmark from aa_department where useflag=0 and name='"
                                             + SqlQuote(CurDepartment) + "'").toString();
            p = mark + d + p;
        }

        QString m;
        if (p.isEmpty()) {
            m = conn.scalar("select max(" + column + ") as maxbillcode from " + table + " where  1=1").toString();
        } else if (noType) {
            // The last code that begins with the prefix, in index order (a range instead of a scan).
            m = conn.scalar("select substr(" + column + ",?1+1) from " + table + " where " + column + ">=?2 and "
                                + column + "<?3 and substr(" + column + ",1,?1)=?2 order by " + column
                                + " desc limit 1",
                            {p.size(), p, p + QChar(0xFFFF)})
                    .toString();
        } else {
            m = conn.scalar("select max(substr(" + column + ",-" + QString::number(n) + ")) as maxbillcode from "
                            + table + " where  1=1").toString();
        }
        while (m.size() < n)
            m.prepend(QLatin1Char('0'));
        const qint64 t = BillCodeTail(m, QString::number(n));
        QString code = composeCode(p, t > 0 ? t + 1 : 1, n);
        // The maxima above compare texts, and a serial that outgrew its width sorts before the
        // full-width ones ("P100" < "P99"): when the code is taken already, the serials above are
        // searched by value, so no code is handed out twice and the cost stays a few lookups
        // however many codes the prefix has. None free: no code rather than a second bill under one.
        if (codeTaken(conn, table, column, code)) {
            const qint64 serial = freeSerialAbove(conn, table, column, p, n, t > 0 ? t + 1 : 1);
            code = serial ? composeCode(p, serial, n) : QString();
        }
        return code;
    } catch (...) {
        return QString();
    }
}

QString NewBillCode(int rule, const QDate &today)
{
    try {
        db::Connection conn(DbConnDefName);
        return MakeBillCode(rule, conn, today);
    } catch (...) {
        return QString();
    }
}
