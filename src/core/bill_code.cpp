#include "bill_code.h"

#include <stdexcept>

#include "globals.h"
#include "platform/db/connection.h"
#include "text_routines.h"

int NextTableKey(const QString &table, db::Connection &conn)
{
    int key = 0;
    try {
        const QVariant maxkey = conn.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename=?1"), {table});
        if (!maxkey.isValid()) {
            conn.exec("insert into xt_tablekey(tablename,maxkey)values('" + SqlQuote(table) + "',1)");
            key = 1;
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

// Trailing digit run of a text (all of it, however long).
static QString trailingDigits(const QString &s)
{
    int i = s.size();
    while (i > 0 && s[i - 1].isDigit() && s[i - 1].unicode() < 128)
        --i;
    return s.mid(i);
}

QString MakeBillCode(int rule, db::Connection &conn, const QDate &today)
{
    try {
        const db::ResultSet cfg =
            conn.query(QStringLiteral("select * from xt_billconfig where billconfigid=?1"), {rule});
        auto text = [&](const char *f) { return cfg.value(0, QString::fromLatin1(f)).toString(); };
        auto flag = [&](const char *f) { return cfg.value(0, QString::fromLatin1(f)).toInt() != 0; };
        const QString billmark = text("billmark"), codetype = text("codetype"), sep = text("separator"),
                      startno = text("startno"), table = text("tablename");
        const bool dateSep = flag("dateseparator"), noType = flag("notype"), deptLimit = flag("departmentlimit");
        if (table.isEmpty())
            return QString();
        const int n = startno.size();
        const QString column = table.left(3) == QLatin1String("aa_") ? "tablecode" : "billcode";
        const QString d = dateSep ? sep : QString();
        const QString yyyy = today.toString("yyyy"), mm = today.toString("MM"), dd = today.toString("dd");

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
        bool widened = false;
        if (p.isEmpty()) {
            m = conn.scalar("select max(" + column + ") as maxbillcode from " + table + " where  1=1").toString();
        } else if (noType) {
            // Codes that begin with the prefix (an index range instead of a scan). The last of
            // them in index order is the highest as long as every serial has its width; only a
            // full-width serial of nines can have been outgrown, and then the longest serial
            // counts as the highest, so that no code is handed out twice.
            const QString range = " from " + table + " where " + column + ">=?2 and " + column + "<?3 and substr("
                                  + column + ",1,?1)=?2 order by ";
            const QVariantList bounds{p.size(), p, p + QChar(0xFFFF)};
            m = conn.scalar("select substr(" + column + ",?1+1)" + range + column + " desc limit 1", bounds).toString();
            const bool allNines = !m.isEmpty() && m.count(QLatin1Char('9')) == m.size();
            if (m.size() != n || allNines)
                m = conn.scalar("select substr(" + column + ",?1+1)" + range + "length(" + column + ") desc," + column
                                    + " desc limit 1",
                                bounds)
                        .toString();
            widened = m.size() > n;
        } else {
            m = conn.scalar("select max(substr(" + column + ",-" + QString::number(n) + ")) as maxbillcode from "
                            + table + " where  1=1").toString();
        }
        while (m.size() < n)
            m.prepend(QLatin1Char('0'));
        qint64 t;
        if (widened) {
            const QString digits = trailingDigits(m);
            bool ok = false;
            t = digits.toLongLong(&ok);
            if (!ok)
                return QString();
        } else {
            t = BillCodeTail(m, QString::number(n));
        }
        const qint64 serial = t > 0 ? t + 1 : 1;
        const QString digits = QString::number(serial);
        if (digits.size() <= n)
            return p + PadNumber(QStringLiteral("000000000000000"), serial).right(n);
        return p + digits;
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
