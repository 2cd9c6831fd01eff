#include "save_engine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "auto_master_data.h"
#include "json_pair.h"
#include "core/bill_code.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/record_writers.h"
#include "core/storage_reason.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/db/literal_insert.h"
#include "stock_totals.h"

namespace {

[[noreturn]] void fail(const QString &why) { throw std::runtime_error(why.toStdString()); }

// Members of the request: texts, integers (plain conversion, failing on anything else) and
// row arrays. A missing member fails the save rather than dropping part of it.
struct Request
{
    const QJsonObject &o;

    // A whole number within the integer range (1e300 is none: converting it is undefined).
    static bool whole(double d) { return std::abs(d) < 9e18 && d == static_cast<double>(static_cast<qint64>(d)); }
    // Member names are ASCII: looked up as such, without a string of their own.
    static QJsonValue member(const QJsonObject &o, QLatin1StringView key) { return o.value(key); }
    QString text(QLatin1StringView key) const
    {
        const QJsonValue v = member(o, key);
        if (v.isString())
            return v.toString();
        if (v.isDouble()) {
            const double d = v.toDouble();
            return whole(d) ? QString::number(static_cast<qint64>(d)) : QString::number(d, 'g', 17);
        }
        fail("save request lacks the member " + QString(key));
    }
    qint64 integer(QLatin1StringView key) const
    {
        const QJsonValue v = member(o, key);
        // A whole number needs no detour through text.
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (whole(d))
                return static_cast<qint64>(d);
        }
        bool ok = false;
        const qint64 n = text(key).trimmed().toLongLong(&ok);
        if (!ok)
            fail("save request member " + QString(key) + " is not an integer");
        return n;
    }
    QString text(const char *key) const { return text(QLatin1StringView(key)); }
    qint64 integer(const char *key) const { return integer(QLatin1StringView(key)); }
    QStringList row(QLatin1StringView key, int elements) const
    {
        const QJsonValue v = member(o, key);
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() < elements)
            fail("save request lacks the row array " + QString(key));
        QStringList out;
        out.reserve(a.size());
        for (const QJsonValue &e : a)
            out << e.toString();
        return out;
    }
};

// Row condition of an edit or delete: "keycolumn=id", nothing else.
qint64 conditionId(const QString &cond)
{
    static const QRegularExpression re(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*=\\s*(-?\\d+)\\s*$"));
    const QRegularExpressionMatch m = re.match(cond);
    if (!m.hasMatch())
        fail("bad row condition: " + cond);
    return m.captured(1).toLongLong();
}

// 'yyyy-MM-dd hh:mm:ss', written digit by digit (a date format is parsed on every use).
QString timeText(const QDateTime &at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    if (d.year() < 1000 || d.year() > 9999)
        return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    char b[19];
    auto put = [&b](int pos, int v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            b[pos + i] = char('0' + v % 10);
    };
    put(0, d.year(), 4);
    b[4] = '-';
    put(5, d.month(), 2);
    b[7] = '-';
    put(8, d.day(), 2);
    b[10] = ' ';
    put(11, t.hour(), 2);
    b[13] = ':';
    put(14, t.minute(), 2);
    b[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(b, sizeof b);
}

bool same(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// First of `count` consecutive new keys of a table, the counter moved once for all of them; a
// table without a counter row gets it from NextTableKey.
qint64 newKeys(const QString &table, qint64 count, db::Connection &conn)
{
    // Moved, then read: cheaper than one update that returns the value (which collects its
    // returned rows in a temporary table first). The transaction holds the write lock.
    static const QString move = QStringLiteral("update xt_tablekey set maxkey=maxkey+?1 where tablename=?2");
    static const QString read = QStringLiteral("select maxkey from xt_tablekey where tablename=?1");
    conn.exec(move, {count, table});
    if (conn.changes() > 0)
        return conn.scalar(read, {table}).toLongLong() - count + 1;
    const qint64 first = NextTableKey(table, conn);
    if (first <= 0)
        fail("no new key for " + table);
    if (count > 1)
        conn.exec(move, {count - 1, table});
    return first;
}

} // namespace

QJsonObject ExecuteSaveRequest(const QJsonObject &request, const BoundDetailRows *bound,
                               const db::LiteralList *boundContent)
{
    QString msg, code, engineMessage;
    qint64 masterKey = 0;
    bool failed = false;
    try {
        const Request rq{request};
        const int modalflag = static_cast<int>(rq.integer("modalflag"));
        const int billflag = static_cast<int>(rq.integer("billflag"));
        const int updateflag = static_cast<int>(rq.integer("updateflag"));
        const QString tbname = rq.text("m_tbname"), fldname = rq.text("m_fldname"),
                      content = boundContent ? QString() : rq.text("m_content"), pkname = rq.text("m_pkname"),
                      checkfld = rq.text("m_checkfld");
        masterKey = rq.integer("m_pkid");
        code = rq.text("m_billcodde");
        const int billid = static_cast<int>(rq.integer("m_billid"));
        const int tables = static_cast<int>(rq.integer("d_tbcnt"));
        // Optional: "1" when the code is the proposal the window showed, untouched.
        const bool proposedCode = request.value(QLatin1String("m_codeproposed")).toString() == QLatin1String("1");
        const QString codeColumn = modalflag == 1 ? "billcode" : "tablecode";
        const bool bill = modalflag == 1;
        const bool deliveryNote = bill && billflag == 0 && same(tbname, "ss_sale");
        const bool stockInBill = bill && billflag == 1 && same(tbname, "pp_purchase");
        if (boundContent && updateflag != 1)
            fail("bound values are for a new row only");

        // The detail tables and their row counts, read before any row is written.
        struct DetailTable
        {
            QString name;
            qint64 dels, inserts, edits;
        };
        QVector<DetailTable> details;
        for (int n = 0; n < tables; ++n) {
            char buf[48];
            DetailTable d;
            d.name = rq.text(NumberedMember(buf, "detailtbname", n));
            d.dels = rq.integer(NumberedMember(buf, "delcnt", n));
            d.inserts = rq.integer(NumberedMember(buf, "insertcnt", n));
            d.edits = rq.integer(NumberedMember(buf, "editcnt", n));
            details << d;
        }

        db::Connection conn(DbConnDefName);
        db::Transaction tx(conn);

        // Every key this save hands out (the new row's, its new detail rows' and the log row's)
        // is taken inside this transaction, table by table, as it is needed: one statement over
        // the counters of several tables costs far more (its list of names becomes a temporary
        // table).

        auto refuseCode = [&msg](const QString &c) {
            msg = QStringLiteral("单据编号“") + c + QStringLiteral("”已存在！");
            throw std::runtime_error(kCustomAbort);
        };
        // Records are checked by their builder's condition. A bill's code names one bill of its
        // kind: checked too, so two writers of the same code cannot both pass, as every check
        // here runs under this transaction's write lock (taken at its start).
        const QString codeInUseSql =
            "select 1 from " + tbname + " where " + codeColumn + "=?1 and " + pkname + "<>?2 limit 1";
        auto codeInUse = [&](const QString &c, qint64 ownKey) { return conn.scalar(codeInUseSql, {c, ownKey}).isValid(); };
        auto duplicateCheck = [&] {
            if (modalflag != 0 && checkfld.isEmpty())
                return;
            // The usual condition, one column equal to a quoted text (an import's typed code), runs
            // as a kept statement with the text bound instead of being prepared for every row.
            static const QRegularExpression oneText(
                QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*'((?:[^']|'')*)'\\s*$"));
            const QRegularExpressionMatch m = oneText.match(checkfld);
            const QString count = "select count(" + pkname + ") as iCnt from " + tbname + " where ";
            const QVariant n = m.hasMatch()
                ? conn.scalar(count + m.captured(1) + "=?1", {m.captured(2).replace(QLatin1String("''"), QLatin1String("'"))})
                : conn.scalar(count + checkfld);
            if (n.toLongLong() > 0) {
                if (bill)
                    refuseCode(code);
                msg = billflag == 200 ? QStringLiteral("产品编号重复！")
                    : billflag == 201 ? QStringLiteral("员工编号重复！") : QString();
                throw std::runtime_error(kCustomAbort);
            }
        };

        QString logText;
        if (updateflag == 1) {
            duplicateCheck();
            if (bill && checkfld.isEmpty() && !code.isEmpty() && codeInUse(code, 0)) {
                // The window's own proposal, taken by another save since: the next free code.
                if (!proposedCode)
                    refuseCode(code);
                code.clear();
            }
            if (code.isEmpty()) {
                code = MakeBillCode(billid, conn);
                if (code.isEmpty())
                    fail("no free code from numbering row " + QString::number(billid));
            }
            masterKey = newKeys(tbname, 1, conn);
            if (boundContent) {
                db::LiteralList row = *boundContent;
                row.appendText(code);
                db::InsertLiteralList(conn, tbname, fldname + "," + codeColumn + "," + pkname, row, {masterKey});
            } else {
                db::InsertLiteralRow(conn, tbname, fldname + "," + codeColumn + "," + pkname,
                                     content + ",'" + SqlQuote(code) + "'," + QString::number(masterKey));
            }
            if (deliveryNote)
                EnsureBillMasterData(conn, 0, masterKey);
            else if (stockInBill)
                EnsureBillMasterData(conn, 2, masterKey);
        } else if (updateflag == 2) {
            duplicateCheck();
            if (bill && !code.isEmpty()) {
                // A code changed on a stored bill must be free; one it already has (even shared
                // with an older bill) stays.
                const QVariant stored = conn.scalar(
                    "select " + codeColumn + " from " + tbname + " where " + pkname + "=?1", {masterKey});
                if (stored.isValid() && stored.toString() != code && codeInUse(code, masterKey))
                    refuseCode(code);
            }
            // The project a note leaves must be recounted as well as the one it joins.
            static const QString projectOfNote = QStringLiteral("select companyid from ss_sale where saleid=?1");
            const qint64 oldProject = deliveryNote ? conn.scalar(projectOfNote, {masterKey}).toLongLong() : 0;
            conn.exec("update " + tbname + " set " + content + " where " + pkname + "=" + QString::number(masterKey));
            // A row deleted meanwhile must not pass as saved (nor take detail rows).
            if (conn.changes() == 0) {
                if (bill)
                    fail(tbname + " row " + QString::number(masterKey) + " no longer exists");
                msg = QStringLiteral("保存失败！该资料不存在！");
                throw std::runtime_error(kCustomAbort);
            }
            if (bill)
                logText = QStringLiteral("【修改】主单据、");
            if (deliveryNote) {
                EnsureBillMasterData(conn, 0, masterKey);
                const qint64 newProject = conn.scalar(projectOfNote, {masterKey}).toLongLong();
                if (oldProject != newProject)
                    RefreshProjectTotals(conn, oldProject);
            } else if (stockInBill) {
                EnsureBillMasterData(conn, 2, masterKey);
            }
        }

        int delNo = 0, insNo = 0, editNo = 0;
        for (int n = 0; n < tables; ++n) {
            char buf[48];
            const QString &t = details[n].name;
            const bool purchaseLines = same(t, "pp_purchasedetail"), materialLines = same(t, "ss_goodsdetail"),
                       productLines = same(t, "ss_saledetail");

            const qint64 dels = details[n].dels;
            for (qint64 i = 0; i < dels; ++i) {
                const QString c = rq.row(NumberedMember(buf, "deldata", delNo++), 1).at(0);
                const qint64 id = conditionId(c);
                if (purchaseLines)
                    UpdateStock(conn, 1, 0, 1, id);
                else if (materialLines)
                    UpdateStock(conn, 1, 1, 0, id);
                conn.exec("delete from " + t + " where " + c);
            }

            const qint64 inserts = details[n].inserts;
            if (inserts > 0 && pkname.isEmpty())
                fail("detail row of " + t + " inserted without a master key column");
            // The rows as texts of the request, or bound beside it.
            const QVector<InsertedDetailRow> *boundRows = bound && n < bound->size() ? &(*bound)[n] : nullptr;
            QVector<QStringList> rows;
            if (boundRows) {
                if (boundRows->size() != inserts)
                    fail("the bound rows of " + t + " are not those the request counts");
                insNo += int(inserts);
            } else {
                for (qint64 i = 0; i < inserts; ++i)
                    rows << rq.row(NumberedMember(buf, "insertdata", insNo++), 5);
            }
            const qint64 firstKey = inserts > 0 ? newKeys(t, inserts, conn) : 0;
            for (int k = 0; k < rows.size(); ++k)
                db::InsertLiteralRow(conn, t, (rows[k][0].isEmpty() ? QString() : rows[k][0] + ",") + pkname + "," + rows[k][4],
                                     (rows[k][1].isEmpty() ? QString() : rows[k][1] + ",") + QString::number(masterKey) + ","
                                         + QString::number(firstKey + k));
            if (boundRows) {
                // Rows that share a column list go in together.
                QVarLengthArray<const db::LiteralList *, 16> lists;
                QVarLengthArray<qint64, 32> keyPairs;
                for (int k = 0; k < boundRows->size();) {
                    const InsertedDetailRow &first = boundRows->at(k);
                    lists.clear();
                    keyPairs.clear();
                    int end = k;
                    for (; end < boundRows->size(); ++end) {
                        const QString &c = boundRows->at(end).columns;
                        if (end > k && !c.isSharedWith(first.columns) && c != first.columns)
                            break;
                        lists.append(&boundRows->at(end).values);
                        keyPairs << masterKey << firstKey + end;
                    }
                    db::InsertLiteralLists(conn, t,
                                           (first.columns.isEmpty() ? QString() : first.columns + ",") + pkname + ","
                                               + first.keyColumn,
                                           lists, keyPairs);
                    k = end;
                }
            }
            if (bill && billflag == 0 && productLines)
                for (qint64 k = firstKey; k < firstKey + inserts; ++k)
                    EnsureBillMasterData(conn, 1, k);
            if (inserts > 0 && bill && billflag == 1 && purchaseLines)
                EnsurePurchaseLinesMasterData(conn, firstKey, firstKey + inserts - 1);
            if (inserts > 0 && purchaseLines)
                UpdateStockOfLines(conn, 0, 0, firstKey, firstKey + inserts - 1);
            else if (inserts > 0 && materialLines)
                UpdateStockOfLines(conn, 1, 1, firstKey, firstKey + inserts - 1);

            const qint64 edits = details[n].edits;
            for (qint64 i = 0; i < edits; ++i) {
                const QStringList r = rq.row(NumberedMember(buf, "editdata", editNo++), 4);
                const QString c = r[3];
                const qint64 id = conditionId(c);
                if (purchaseLines)
                    UpdateStock(conn, 1, 0, 1, id);
                else if (materialLines)
                    UpdateStock(conn, 1, 1, 0, id);
                if (!r[0].isEmpty())
                    conn.exec("update " + t + " set " + r[0] + " where " + c);
                if (materialLines)
                    UpdateStock(conn, 1, 1, 1, id);
                if (bill && billflag == 0 && productLines)
                    EnsureBillMasterData(conn, 1, id);
                if (purchaseLines) {
                    if (bill && billflag == 1)
                        EnsureBillMasterData(conn, 3, id);
                    UpdateStock(conn, 1, 0, 0, id);
                }
            }
        }

        if (bill) {
            if (updateflag == 1) {
                logText = QStringLiteral("【新增】单据、");
            } else {
                if (delNo > 0)
                    logText += QStringLiteral("【删除】明细、");
                if (insNo > 0)
                    logText += QStringLiteral("【新增】明细、");
                if (editNo > 0)
                    logText += billflag == 100 ? QStringLiteral("【修改】系统设置、编号设置、") : QStringLiteral("【修改】明细、");
            }
            if (!logText.isEmpty()) {
                logText.chop(1);
                const qint64 logid = newKeys(QStringLiteral("xt_log"), 1, conn);
                conn.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                                         "values(?1,?2,?3,?4,?5,?6,?7)"),
                          {CurUserName, timeText(QDateTime::currentDateTime()),
                           logText, code, masterKey, billflag, logid});
            }
        }
        // A statement failure that the engine ended the transaction on must not pass as success.
        if (!conn.inTransaction())
            fail("the transaction ended before its commit");
        tx.commit();
    } catch (const LoggedFailure &e) {
        failed = true;
        engineMessage = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failed = true;
        if (std::strcmp(e.what(), kCustomAbort) != 0) {
            engineMessage = QString::fromUtf8(e.what());
            WriteErrorLog(0, -1, 0, "B_10000", engineMessage);
        }
    } catch (...) {
        failed = true;
        engineMessage = QStringLiteral("unknown exception");
        WriteErrorLog(0, -1, 0, "B_10000", engineMessage);
    }
    if (failed) {
        // A full disk or a read-only file is named, so the operator can act on it.
        if (msg.isEmpty())
            msg = FailureText(QStringLiteral("保存失败！"), engineMessage);
        masterKey = 0;
    }
    QJsonObject reply;
    reply.insert("msg", msg);
    if (failed && !engineMessage.isEmpty())
        reply.insert("detail", engineMessage);
    reply.insert("m_pkid", static_cast<double>(masterKey));
    reply.insert("m_billcode", code);
    return reply;
}

void MarkCodeProposed(QJsonObject &request) { request.insert(QStringLiteral("m_codeproposed"), QStringLiteral("1")); }

QString CodeReplacedNotice(const QString &sent, const QString &saved)
{
    if (sent.isEmpty() || saved.isEmpty() || sent == saved)
        return QString();
    return QStringLiteral("单据编号“") + sent + QStringLiteral("”已被其他单据使用，本单已保存为“") + saved
           + QStringLiteral("”！");
}
