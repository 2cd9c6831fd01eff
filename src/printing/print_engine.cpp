#include "print_engine.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPrinterInfo>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/bill_code.h"
#include "core/data_module.h"
#include "core/error_log.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/running_totals.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/mem_table.h"
#include "platform/db/result_set.h"
#include "platform/report/report_designer.h"
#include "platform/report/report_output.h"
#include "platform/report/report_preview.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"

PrintRun::PrintRun()
{
    frxReport1.setDataset(QStringLiteral("Data1"), &FDM_PrintData1);
    frxReport1.setDataset(QStringLiteral("Data2"), &FDM_PrintData2);
    frxReport1.setUserFunction(&TClt_DM1::ReportUserFunction);
}

namespace {

PrintOutput g_output;

void previewReport(report::Report &r, const QString &title)
{
    if (g_output.preview)
        g_output.preview(r, title);
    else
        report::showPreview(r.pages(), QApplication::activeWindow(), title);
}

QString checkPrinter()
{
    if (g_output.printerCheck)
        return g_output.printerCheck();
    if (QPrinterInfo::availablePrinters().isEmpty())
        return QStringLiteral("没有安装打印机，无法打印。\n请先在系统中添加打印机，或把报表导出为PDF文件。");
    return QString();
}

QString printPrepared(report::Report &r)
{
    if (g_output.print)
        return g_output.print(r);
    return report::printReport(r.pages(), QApplication::activeWindow(), false);
}

void designTemplate(report::Report &r, const QString &path)
{
    if (g_output.design)
        g_output.design(r, path);
    else
        report::designReport(r, path, QApplication::activeWindow());
}

QString failure(const QString &reason) { return QStringLiteral("打印失败！\r\n原因：") + reason; }

// The style row the engine works with.
struct Style
{
    QString printFile, mydefineName, styleName;
    int flag = -1;
};

// Loads the style row; false when there is none. Into a table of its own: the data module's
// FDM_PrintFile holds the style lists the windows' menus show.
bool loadStyle(int styleId, Style &s)
{
    db::MemTable t(QStringLiteral("FDM_PrintFile"));
    LoadDataSet(t, 0, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,PrintFile,MydefineName,stylename,flag"),
                QStringLiteral("defaultstyle desc,curno asc"), 0, "printcfgid=" + QString::number(styleId));
    if (t.rowCount() == 0)
        return false;
    s.printFile = t.value(0, "PrintFile").toString();
    s.mydefineName = t.value(0, "MydefineName").toString();
    s.styleName = t.value(0, "stylename").toString();
    s.flag = t.value(0, "flag").toInt();
    return true;
}

QString templatePath(const Style &s) { return AppPath + "/Print/" + s.printFile; }

bool isStatement(int flag) { return flag == PrintSaleAccount || flag == PrintOutDetail || flag == PrintInDetail; }

// What the report is told about the print data: the decimals the plant set for quantities,
// prices and amounts, so that a printed line re-calculates whatever pattern a template gives
// them; and on a statement, that a voided bill's line is printed but not summed.
void configureReport(report::Report &r, int flag)
{
    QHash<QString, int> decimals;
    const int qty = NumberDecimalPlaces(0), price = NumberDecimalPlaces(1), amt = NumberDecimalPlaces(2);
    for (const char *f : {"数量", "实际数量", "本车方量", "实际方量", "计划方量", "累计方量", "本单累计方量", "总数量",
                          "实际总数量"})
        decimals.insert(QString::fromUtf8(f), qty);
    for (const char *f : {"单价", "d_单价"})
        decimals.insert(QString::fromUtf8(f), price);
    for (const char *f : {"金额", "实际金额", "总金额", "实际总金额", "总成本", "实际总成本", "总毛利", "实际总毛利"})
        decimals.insert(QString::fromUtf8(f), amt);
    r.setFieldDecimals(decimals);
    const bool statement = isStatement(flag);
    r.setRowsLeftOutOfSums(statement ? QStringLiteral("Data2") : QString(),
                           statement ? QStringLiteral("作废标记") : QString());
}

// Loads the style and its template into the report; "" or the failure text. The designer may
// open a template file that does not exist yet (it starts an empty one).
QString loadStyleAndTemplate(PrintRun &run, int styleId, bool forDesign, Style &s)
{
    if (!loadStyle(styleId, s))
        return failure(QStringLiteral("找不到打印样式！"));
    run.styleName = s.styleName;
    const QString path = templatePath(s);
    if (s.printFile.trimmed().isEmpty() || !QFile::exists(path)) {
        if (forDesign && !s.printFile.trimmed().isEmpty())
            return QString();
        return failure(QStringLiteral("打印模板文件不存在：") + path);
    }
    QString error;
    if (!run.frxReport1.loadFromFile(path, &error) && !forDesign)
        return failure(error);
    configureReport(run.frxReport1, s.flag);
    return QString();
}

void keepBillCode(PrintRun &run) { run.billCode = run.FDM_PrintData1.value(0, QStringLiteral("单据编号")).toString(); }

QDate billDate(const QVariant &v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

// Puts the statement's period into both datasets (see StatementPeriod).
void addPeriod(PrintRun &run, const QString &dateField, const StatementPeriod &asked)
{
    db::MemTable &d1 = run.FDM_PrintData1;
    db::MemTable &d2 = run.FDM_PrintData2;
    StatementPeriod p = asked;
    for (int row = 0; row < d2.rowCount(); ++row) {
        const QDate d = billDate(d2.value(row, dateField));
        if (!d.isValid())
            continue;
        if (!asked.from.isValid() && (!p.from.isValid() || d < p.from))
            p.from = d;
        if (!asked.to.isValid() && (!p.to.isValid() || d > p.to))
            p.to = d;
    }
    for (db::MemTable *t : {&d1, &d2}) {
        t->addField(QStringLiteral("对账起始日期"), QMetaType::QDate);
        t->addField(QStringLiteral("对账截止日期"), QMetaType::QDate);
        for (int row = 0; row < t->rowCount(); ++row) {
            t->setValue(row, QStringLiteral("对账起始日期"), p.from.isValid() ? QVariant(p.from) : QVariant());
            t->setValue(row, QStringLiteral("对账截止日期"), p.to.isValid() ? QVariant(p.to) : QVariant());
        }
        t->commitChanges();
    }
}

// The note's key and project, read beside a note's print fields for its running totals.
const QString kSaleKeys = QStringLiteral(",b.saleid as saleid,b.companyid as companyid");

// Puts the project's running volume and loads up to each note into 本单累计方量 and 本单累计车次,
// from the same figures the lists show (a voided note counts neither itself nor in another's),
// and drops the keys read for them.
void fillSaleRunningTotals(db::Connection &conn, db::ResultSet &rs)
{
    const int id = rs.fieldIndex(QStringLiteral("saleid")), co = rs.fieldIndex(QStringLiteral("companyid"));
    if (id < 0 || co < 0)
        return;
    db::ResultSet notes;
    notes.fields = {{QStringLiteral("saleid"), QMetaType::LongLong},
                    {QStringLiteral("companyid"), QMetaType::LongLong},
                    {RunningVolumeField, QMetaType::Double},
                    {RunningLoadsField, QMetaType::LongLong}};
    QHash<qint64, int> noteOf; // saleid -> row of `notes`: a statement of material lines has a note once per line
    const int n = rs.rowCount();
    for (int i = 0; i < n; ++i) {
        const QVariant key = rs.value(i, id);
        if (!noteOf.contains(key.toLongLong())) {
            noteOf.insert(key.toLongLong(), int(notes.rows.size()));
            notes.rows.push_back({key, rs.value(i, co), QVariant(), QVariant()});
        }
    }
    FillRunningTotals(conn, notes);
    const int g = rs.fieldIndex(QStringLiteral("本单累计方量")), c = rs.fieldIndex(QStringLiteral("本单累计车次"));
    for (int i = 0; i < n; ++i) {
        const db::Row &note = notes.rows[noteOf.value(rs.value(i, id).toLongLong())];
        if (g >= 0) // no valid note up to it: nothing carried yet
            rs.setValue(i, g, note[2].isNull() ? QVariant(0.0) : note[2]);
        if (c >= 0)
            rs.setValue(i, c, note[3].isNull() ? QVariant(qlonglong(0)) : note[3]);
    }
    rs.removeField(std::max(id, co));
    rs.removeField(std::min(id, co));
}

void loadSaleRows(db::MemTable &t, const QString &fields, const QString &order, const QString &condition,
                  const QString &from = SaleListFrom)
{
    LoadDataSet(t, 0, from, fields + kSaleKeys, order, 0, condition, nullptr, nullptr, fillSaleRunningTotals);
}

// Fills the two print datasets for the style type. Statements list their bills by date and,
// within a day, in the order they were entered, so a bill's lines stay together. False when a
// statement's read failed (logged by the load): its empty datasets are no empty statement.
bool loadPrintData(PrintRun &run, int flag, int billId, const QString &condition, const StatementPeriod &period = {})
{
    db::MemTable &d1 = run.FDM_PrintData1;
    db::MemTable &d2 = run.FDM_PrintData2;
    const QString id = QString::number(billId);
    switch (flag) {
    case PrintSale:
        // The note's one row in both datasets, read once: the two agree even while it is saved.
        LoadSalePrintData(run, 0, billId);
        keepBillCode(run);
        if (d1.isActive())
            d2.copyFrom(d1);
        else
            d2.close();
        break;
    case PrintSaleAccount: {
        const QString fields = SalePrintFields + "," + SaleDigitPrintFields;
        loadSaleRows(d1, fields, QStringLiteral("b.billdate asc,b.saleid asc limit 1"), condition);
        loadSaleRows(d2, fields, QStringLiteral("b.billdate asc,b.saleid asc"), condition);
        break;
    }
    case PrintOutDetail: {
        const QString fields = SaleFullPrintFields + "," + SaleDetailPrintFields;
        loadSaleRows(d1, fields, QStringLiteral("b.billdate asc,b.saleid asc,c.goodsdetailid asc limit 1"), condition,
                     SaleDetailListFrom);
        loadSaleRows(d2, fields, QStringLiteral("b.billdate asc,b.saleid asc,c.goodsdetailid asc"), condition,
                     SaleDetailListFrom);
        break;
    }
    case PrintInBill:
        LoadDataSet(d1, 0, PurchaseListFrom, PurchasePrintFields, QStringLiteral("purchaseid asc"), 0, "purchaseid=" + id);
        keepBillCode(run);
        LoadDataSet(d2, 0, QStringLiteral("pp_purchasedetail"), PurchaseDetailPrintFieldsPlain,
                    QStringLiteral("purchasedetailid asc"), 0, "purchaseid=" + id);
        break;
    case PrintInDetail: {
        const QString fields = PurchasePrintFields + "," + PurchaseDetailPrintFields;
        LoadDataSet(d1, 0, PurchaseDetailListFrom, fields,
                    QStringLiteral("b.billdate asc,b.purchaseid asc,c.purchasedetailid asc limit 1"), 0, condition);
        LoadDataSet(d2, 0, PurchaseDetailListFrom, fields,
                    QStringLiteral("b.billdate asc,b.purchaseid asc,c.purchasedetailid asc"), 0, condition);
        break;
    }
    default:
        break;
    }
    if (!isStatement(flag))
        return true;
    if (!d1.isActive() || !d2.isActive())
        return false;
    addPeriod(run, flag == PrintInDetail ? QStringLiteral("入库日期") : QStringLiteral("送货日期"), period);
    return true;
}

QString unreadStatement() { return failure(QStringLiteral("读取对账明细失败，详见错误日志！")); }

bool countedType(int flag) { return flag == PrintSale || flag == PrintInBill; }

// The projects a delivery statement's condition spans (key and the name the notes carry), in
// the order of their first note. A statement's heading names one project, so each project
// gets its own statement.
struct StatementProject
{
    int companyId = 0;
    QString name;
};

QVector<StatementProject> statementProjects(int flag, const QString &condition)
{
    if (flag != PrintSaleAccount && flag != PrintOutDetail)
        return {};
    const QString from = flag == PrintSaleAccount ? SaleListFrom : SaleDetailListFrom;
    db::Connection conn(DbConnDefName);
    const db::ResultSet rs = conn.query("select b.companyid as k,ifnull(b.kh_name,'') as n from " + from + " where "
                                        + (condition.isEmpty() ? QStringLiteral("1=1") : "(" + condition + ")")
                                        + " group by b.companyid,ifnull(b.kh_name,'')"
                                          " order by min(b.billdate),b.companyid,n");
    QVector<StatementProject> out;
    for (int i = 0; i < rs.rowCount(); ++i)
        out.push_back({rs.value(i, QStringLiteral("k")).toInt(), rs.value(i, QStringLiteral("n")).toString()});
    return out;
}

QString projectCondition(const QString &condition, const StatementProject &p)
{
    const QString own = "b.companyid=" + QString::number(p.companyId) + " and ifnull(b.kh_name,'')='"
                        + SqlQuote(p.name) + "'";
    return condition.isEmpty() ? own : "(" + condition + ") and " + own;
}

void setTitle(PrintRun &run, const Style &s)
{
    if (report::ReportObject *title = run.frxReport1.findObject(QStringLiteral("Title"))) {
        title->visible = true;
        title->text = CompanyName + s.mydefineName;
    }
}

QString notFound() { return failure(QStringLiteral("找不到该单据，可能已被删除！")); }

// One bill of a print to count: its key and the code its print data gave.
struct CountedBill
{
    int billId = 0;
    QString billCode;
};

// The keys as one JSON array of integers, bound as one value that json_each() walks.
QByteArray jsonKeys(const QVector<int> &keys)
{
    QByteArray json = "[";
    for (int k : keys) {
        if (json.size() > 1)
            json += ',';
        json += QByteArray::number(k);
    }
    return json + ']';
}

// The printqty updates and the log rows of all the bills, in one short transaction of their own
// that reads nothing through another connection: the print data was read before it. A few
// statements over the whole set, whatever the number of bills: another program's save waits for
// no statement per bill. A bill selected twice is counted and logged twice, its log rows in
// selection order with the other bills'. Returns "" when all were counted; notFound() when a
// bill has gone since it was read, nothing counted then. Throws when the counts could not be
// written (nothing counted either).
QString countPrints(const Style &s, const QVector<CountedBill> &bills, bool exportFlag)
{
    if (bills.isEmpty())
        return QString();
    const QString content = (exportFlag ? QStringLiteral("【导出打印图片】单据【") : QStringLiteral("【打印】单据【"))
                            + s.styleName + QStringLiteral("】");
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const int logFlag = s.flag == PrintSale ? 0 : 1;
    const QString update = s.flag == PrintSale
                               ? QStringLiteral("update ss_sale set printqty=printqty+1 where saleid in "
                                                "(select value from json_each(?1))")
                               : QStringLiteral("update pp_purchase set printqty=printqty+1 where purchaseid in "
                                                "(select value from json_each(?1))");
    // Rounds of distinct keys: the n-th round holds the bills selected n times or more.
    QHash<int, int> times;
    times.reserve(bills.size());
    QVector<QVector<int>> rounds;
    for (const CountedBill &b : bills) {
        const int n = times[b.billId]++;
        if (n == rounds.size())
            rounds.push_back({});
        rounds[n] << b.billId;
    }
    QJsonArray logRows; // [billid, billcode] of each bill, in selection order
    for (const CountedBill &b : bills)
        logRows.append(QJsonArray{b.billId, b.billCode});
    const QByteArray logJson = QJsonDocument(logRows).toJson(QJsonDocument::Compact);

    db::Connection conn(DbConnDefName);
    db::Transaction tr(conn);
    for (const QVector<int> &round : rounds) {
        conn.exec(update, {QString::fromLatin1(jsonKeys(round))});
        if (conn.changes() != round.size())
            return notFound(); // rolled back with the transaction
    }
    // The log keys of all the bills taken at once: the first from the counter, the rest after it.
    const int firstLogId = NextTableKey(QStringLiteral("xt_log"), conn);
    if (firstLogId <= 0)
        throw std::runtime_error("无法取得日志编号！");
    if (bills.size() > 1)
        conn.exec(QStringLiteral("update xt_tablekey set maxkey=maxkey+?2 where tablename=?1"),
                  {QStringLiteral("xt_log"), int(bills.size()) - 1});
    conn.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid) "
                             "select ?1,?2,?3,json_extract(value,'$[1]'),json_extract(value,'$[0]'),?4,?5+key "
                             "from json_each(?6) order by key"),
              {CurUserName, now, content, logFlag, firstLogId, QString::fromUtf8(logJson)});
    if (conn.changes() != bills.size())
        throw std::runtime_error("日志未能全部写入！");
    tr.commit();
    return QString();
}

// countPrints, its failure written to the error log and told as the print's failure.
QString countPrintsTold(const Style &s, const QVector<CountedBill> &bills, bool exportFlag)
{
    try {
        return countPrints(s, bills, exportFlag);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), QStringLiteral("记录打印次数：") + QString::fromUtf8(e.what()));
    }
    return failure(QStringLiteral("未能记录打印次数，详见错误日志！"));
}

// Adds one to each bill's printqty in the caller's list, once the database holds the counts: to
// the first row of the bill's key, once for each time the bill was printed. One pass over the
// list, finding the printed keys by hash. The list belongs to a window: it changes on the
// user-interface thread only. Called on a worker, it changes the list in steps of a few thousand
// rows, each row's change reaching the window's grid, and the window answers between them; the
// caller keeps the list as it is meanwhile (its window disabled behind the wait box and held
// open). `window`, when given, skips the steps once it is gone.
void countInList(db::MemTable *list, int flag, const QVector<int> &billIds, const QPointer<QWidget> &window = {},
                 bool hasWindow = false)
{
    if (!list || billIds.isEmpty())
        return;
    QHash<qint64, int> times; // key -> prints
    times.reserve(billIds.size());
    for (int billId : billIds)
        ++times[billId];
    const auto onUi = [&](const std::function<void()> &step) {
        if (hasWindow)
            runOnUi(window.data(), step);
        else
            runOnUi(step);
    };
    int key = -1, qty = -1, rows = 0;
    onUi([&] {
        key = list->fieldIndex(flag == PrintSale ? QStringLiteral("saleid") : QStringLiteral("purchaseid"));
        qty = list->fieldIndex(QStringLiteral("printqty"));
        rows = list->rowCount();
    });
    if (key < 0 || qty < 0)
        return;
    constexpr int kStepRows = 2000;
    for (int from = 0; from < rows && !times.isEmpty(); from += kStepRows) {
        bool gone = true;
        onUi([&] {
            gone = false;
            for (int row = from, end = std::min({from + kStepRows, rows, list->rowCount()}); row < end; ++row) {
                // Keys compare as MemTable::locate compares them: text as text.
                const QVariant v = list->value(row, key);
                bool number = false;
                const qint64 k = v.toLongLong(&number);
                if (!number || (v.typeId() == QMetaType::QString && v.toString() != QString::number(k)))
                    continue;
                const auto it = times.constFind(k);
                if (it == times.constEnd())
                    continue;
                list->setValue(row, qty, list->value(row, qty).toInt() + it.value());
                times.erase(it);
            }
        });
        if (gone)
            return;
    }
}

// Reads a counted bill's print data into run; "" when read, notFound() only when the read found
// no such bill, else the failure of the read (logged by the load).
QString loadCountedBill(PrintRun &run, int flag, int billId)
{
    loadPrintData(run, flag, billId, QString());
    if (!run.FDM_PrintData1.isActive() || !run.FDM_PrintData2.isActive())
        return failure(QStringLiteral("读取单据失败，详见错误日志！"));
    if (run.FDM_PrintData1.rowCount() == 0)
        return notFound();
    return QString();
}

// templateOnly: a style's preview, whose empty datasets are what is asked for.
QString printBill(PrintRun &run, int design, int billId, const QString &condition, db::MemTable *listTable,
                  int countInListFlag, int styleId, bool exportFlag, const StatementPeriod &period,
                  bool templateOnly = false)
{
    Style s;
    const QString loadError = loadStyleAndTemplate(run, styleId, design != 0, s);
    if (!loadError.isEmpty())
        return loadError;
    const bool counted = billId > 0 && design == 0 && countedType(s.flag);
    bool read = true;
    if (counted) {
        const QString unread = loadCountedBill(run, s.flag, billId);
        if (!unread.isEmpty())
            return unread;
    } else {
        read = loadPrintData(run, s.flag, billId, condition, period);
    }
    report::Report &r = run.frxReport1;
    if (design != 0) {
        designTemplate(r, templatePath(s));
        return QString();
    }
    setTitle(run, s);
    if (billId <= 0) {
        // Statements and style previews: never counted, always previewed. A statement over
        // several projects is one statement per project, merged.
        if (!templateOnly && isStatement(s.flag)) {
            if (!read)
                return unreadStatement();
            // Without rows a statement would print a blank period and heading: one answer for
            // every caller instead.
            if (run.FDM_PrintData2.rowCount() == 0)
                return NoStatementRowsText();
        }
        const QVector<StatementProject> projects = statementProjects(s.flag, condition);
        if (projects.size() > 1) {
            for (int i = 0; i < projects.size(); ++i) {
                if (!loadPrintData(run, s.flag, 0, projectCondition(condition, projects[i]), period)) {
                    r.clearPrepared();
                    return unreadStatement();
                }
                setTitle(run, s);
                r.prepare(i > 0);
            }
        } else if (!exportFlag) {
            r.prepare();
        }
        if (!exportFlag)
            previewReport(r, s.styleName);
        return QString();
    }
    const bool direct = !exportFlag && !PrintPreview;
    if (direct) {
        const QString noPrinter = checkPrinter();
        if (!noPrinter.isEmpty())
            return noPrinter;
    }
    if (!exportFlag)
        r.prepare();
    if (counted) {
        const QString notCounted = countPrintsTold(s, {{billId, run.billCode}}, exportFlag);
        if (!notCounted.isEmpty()) {
            r.clearPrepared();
            return notCounted;
        }
        if (countInListFlag == 1)
            countInList(listTable, s.flag, {billId});
    }
    if (exportFlag)
        return QString();
    if (direct)
        return printPrepared(r);
    previewReport(r, s.styleName);
    return QString();
}

} // namespace

void SetPrintOutput(const PrintOutput &output) { g_output = output; }

QString NoStatementRowsText() { return QStringLiteral("当前没有对账明细！"); }

void LoadSalePrintData(PrintRun &run, int kind, int saleId)
{
    if (kind != 0 && kind != 1)
        return;
    db::MemTable &t = kind == 0 ? run.FDM_PrintData1 : run.FDM_PrintData2;
    loadSaleRows(t, SalePrintFields + "," + SaleDigitPrintFields, QStringLiteral("saleid asc"),
                 "saleid=" + QString::number(saleId));
}

namespace {

// Runs a print and shows its failure unless an exporting caller reports it.
QString reported(bool exportFlag, const std::function<QString()> &print)
{
    QString result;
    try {
        result = print();
    } catch (const db::DbError &e) {
        // The engine's text is the log's; the operator is told what failed.
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), QString::fromUtf8(e.what()));
        result = failure(QStringLiteral("读取单据失败，详见错误日志！"));
    } catch (const std::exception &e) {
        result = failure(QString::fromUtf8(e.what()));
    } catch (...) {
        result = failure(QStringLiteral("未知错误！"));
    }
    if (!result.isEmpty() && !exportFlag)
        ShowInfo(result);
    return result;
}

} // namespace

QString PrintBill(int design, int billId, const QString &condition, db::MemTable *listTable, int countInList,
                  int styleId, bool exportFlag, const StatementPeriod &period, PrintRun *run)
{
    std::unique_ptr<PrintRun> own(run ? nullptr : new PrintRun);
    PrintRun &into = run ? *run : *own;
    return reported(exportFlag, [&] {
        return printBill(into, design, billId, condition, listTable, countInList, styleId, exportFlag, period);
    });
}

void PreviewPrintStyle(int styleId)
{
    PrintRun run;
    reported(false, [&] { return printBill(run, 0, 0, QStringLiteral("1=0"), nullptr, 0, styleId, false, {}, true); });
}

QVector<SelectedBill> SelectedBills(const ui::DataGrid &grid)
{
    QVector<SelectedBill> out;
    const db::MemTable *t = grid.table();
    if (!t)
        return out;
    const QString key = t->hasField(QStringLiteral("saleid")) ? QStringLiteral("saleid") : QStringLiteral("purchaseid");
    const QVector<int> rows = grid.checkSelection() ? grid.checkedTableRows() : grid.selectedTableRows();
    for (int tr : rows)
        out.push_back({grid.viewRow(tr), t->value(tr, key).toInt()});
    return out;
}

namespace {

// PrepareSelectedBills without the list: *countedFlag becomes the style's kind when the bills
// were counted, else stays -1.
QString prepareSelectedBills(PrintRun &run, const QVector<int> &billIds, int styleId, bool exportFlag, int *countedFlag)
{
    report::Report &r = run.frxReport1;
    try {
        Style s;
        const QString loadError = loadStyleAndTemplate(run, styleId, false, s);
        if (!loadError.isEmpty())
            return loadError;
        const bool counted = countedType(s.flag);
        // Pages are laid out from short reads, bill by bill, with no transaction open: a save of
        // another program waits for none of it. The prints are counted at the end, together.
        QVector<CountedBill> bills;
        bills.reserve(counted ? billIds.size() : 0);
        for (int i = int(billIds.size()) - 1; i >= 0; --i) {
            const int id = billIds[i];
            if (counted) {
                const QString unread = loadCountedBill(run, s.flag, id);
                if (!unread.isEmpty()) {
                    r.clearPrepared();
                    return unread;
                }
                bills.push_back({id, run.billCode});
            }
            setTitle(run, s);
            r.prepare(i != int(billIds.size()) - 1);
            if (g_output.billLaidOut)
                g_output.billLaidOut(id);
        }
        if (counted) {
            const QString notCounted = countPrintsTold(s, bills, exportFlag);
            if (!notCounted.isEmpty()) {
                r.clearPrepared();
                return notCounted;
            }
            *countedFlag = s.flag;
        }
    } catch (const std::exception &e) {
        r.clearPrepared();
        return failure(QString::fromUtf8(e.what()));
    } catch (...) {
        r.clearPrepared();
        return failure(QStringLiteral("未知错误！"));
    }
    return QString();
}

} // namespace

QString PrepareSelectedBills(PrintRun &run, const QVector<int> &billIds, db::MemTable *listTable, int styleId,
                             bool exportFlag)
{
    int countedFlag = -1;
    const QString result = prepareSelectedBills(run, billIds, styleId, exportFlag, &countedFlag);
    if (result.isEmpty() && countedFlag >= 0)
        countInList(listTable, countedFlag, billIds);
    return result;
}

QString PrepareSelectedBills(PrintRun &run, const ui::DataGrid &grid, int styleId, bool exportFlag)
{
    QVector<int> ids;
    for (const SelectedBill &b : SelectedBills(grid))
        ids << b.billId;
    return PrepareSelectedBills(run, ids, grid.table(), styleId, exportFlag);
}

void PrintSelectedBillsMerged(QWidget *window, const QVector<int> &billIds, db::MemTable *listTable, int styleId,
                              std::function<void()> done)
{
    // No print is counted when it cannot reach a printer.
    if (!PrintPreview) {
        const QString noPrinter = checkPrinter();
        if (!noPrinter.isEmpty()) {
            ShowInfo(noPrinter);
            if (done)
                done();
            return;
        }
    }
    // The counts reach the window's list in steps on the user-interface thread, which run only
    // while the window lives (it is disabled and held open until the last step). The report is
    // the print's own from the worker to the last step: another window may print meanwhile.
    auto countedFlag = std::make_shared<int>(-1);
    auto run = std::make_shared<PrintRun>();
    RunWindowWorker(
        window, QStringLiteral("正在加载打印报表，请稍候......"),
        [run, billIds, styleId, countedFlag, listTable, guard = QPointer<QWidget>(window), hasWindow = window != nullptr] {
            const QString result = prepareSelectedBills(*run, billIds, styleId, false, countedFlag.get());
            if (result.isEmpty() && *countedFlag >= 0)
                countInList(listTable, *countedFlag, billIds, guard, hasWindow);
            return result;
        },
        [run, done](const QString &result) {
            if (result.isEmpty()) {
                report::Report &r = run->frxReport1;
                if (PrintPreview) {
                    previewReport(r, run->styleName);
                } else {
                    const QString message = printPrepared(r);
                    if (!message.isEmpty())
                        ShowInfo(message);
                }
            }
            if (done)
                done();
        });
}
