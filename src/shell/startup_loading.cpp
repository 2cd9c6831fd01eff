/*
 * Copies rows of the database into the program's global variables: settings by key, the company's
 * details, and the names that new bills start with. The caller supplies the tables, which serve as
 * buffers that each query refills, so a value has to be read before the next load. A failure ends
 * the function where it happened: globals already assigned keep their new values and the rest keep
 * their old ones.
 */
#include "startup_loading.h"

#include <exception>
#include <functional>
#include <stdexcept>

#include "core/globals.h"
#include "core/load_dataset.h"
#include "platform/db/mem_table.h"

namespace {

// Thrown by intOrStop to leave the settings loop from inside applySetting; LoadSystemSettings
// catches it as a std::exception, so it never reaches the caller.
struct StopLoad : std::runtime_error
{
    StopLoad() : std::runtime_error("stop") {}
};

// Tolerant counterpart of intOrStop: " 3 " gives 3, while an empty text or "2.5" gives the
// fallback and the load goes on.
int intOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// A value that must be a number, else the whole load ends at this row.
int intOrStop(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw StopLoad();
    return v;
}

void applySetting(const QString &key, const QString &value)
{
    // Exact, case-sensitive keys in the order they are tested.
    if (key == QLatin1String("pagesize")) PageSize = intOrStop(value);
    else if (key == QLatin1String("softname")) SoftName = value;
    else if (key == QLatin1String("amtminus")) AmtMinus = intOrStop(value) != 0;
    else if (key == QLatin1String("amtunit")) AmtUnit = value;
    else if (key == QLatin1String("printfixed")) PrintFixed = intOrStop(value) != 0;
    else if (key == QLatin1String("repeatprint")) RepeatPrint = intOrStop(value) != 0;
    else if (key == QLatin1String("lower2upper")) Lower2Upper = intOrStop(value) != 0;
    else if (key == QLatin1String("editbillcode")) EditBillCode = intOrStop(value) != 0;
    else if (key == QLatin1String("editbilldate")) EditBillDate = intOrStop(value) != 0;
    else if (key == QLatin1String("point_qty")) PointQty = intOr(value, 2);
    else if (key == QLatin1String("point_price")) PointPrice = intOr(value, 2);
    else if (key == QLatin1String("point_amt")) PointAmt = intOr(value, 2);
    else if (key == QLatin1String("comma_qty")) CommaQty = intOr(value, 1);
    else if (key == QLatin1String("comma_price")) CommaPrice = intOr(value, 1);
    else if (key == QLatin1String("comma_amt")) CommaAmt = intOr(value, 1);
    else if (key == QLatin1String("autosave_billboxdata")) AutoSaveBillBoxData = intOrStop(value) != 0;
    else if (key == QLatin1String("input_companyname")) InputCompanyName = intOrStop(value) != 0;
    else if (key == QLatin1String("sync_customerdata")) SyncCustomerData = intOrStop(value) != 0;
    else if (key == QLatin1String("factqtytype")) {
        // Only 0 to 3 are accepted: a stored 4 or -1 becomes 0, the same as a text that is no
        // number.
        FactQtyType = intOr(value, 0);
        if (FactQtyType < 0 || FactQtyType > 3)
            FactQtyType = 0;
    } else if (key == QLatin1String("point_percentage")) PointPercentage = intOr(value, 0);
}

} // namespace

// Settings come first and company details second, inside one try block. A setting that throws
// StopLoad therefore also skips the company query, and the company globals stay as they were.
void LoadSystemSettings(db::MemTable &sysSet, db::MemTable &regUser)
{
    try {
        // Descending keys, every row assigns: of two rows with one key the smaller id wins.
        LoadDataSet(sysSet, 0, QStringLiteral("xt_accountset a"), QStringLiteral("cfgkey,cfgvalues"),
                    QStringLiteral("accountsetid desc"), 1, QStringLiteral("typeflag=0"));
        for (int r = 0; r < sysSet.rowCount(); ++r)
            applySetting(sysSet.value(r, "cfgkey").toString(), sysSet.value(r, "cfgvalues").toString());
        LoadDataSet(regUser, 0, QStringLiteral("xt_userinfo a"), QStringLiteral("*"), QStringLiteral("userinfoid desc"), 1,
                    QString());
        // A result that is not active leaves the company globals untouched, whereas an active one
        // without rows sets them all to empty text.
        if (!regUser.isActive())
            return;
        const bool any = regUser.rowCount() > 0;
        auto text = [&](const char *f) { return any ? regUser.value(0, QString::fromLatin1(f)).toString() : QString(); };
        CompanyName = text("username");
        CompanyLinkman = text("linkman");
        CompanyPhone = text("phone");
        CompanyFax = text("fax");
        CompanyZip = text("zip");
        CompanyAdr = text("adr");
    } catch (const std::exception &) {
    }
}

// CurUserName must already be set when this runs, because it is the fallback for four of the staff
// roles.
void LoadDefaultValues(db::MemTable &defaults)
{
    try {
        const QString dictCondition = QStringLiteral("defaultflag=1 and useflag=0");
        const QString dictOrder = QStringLiteral("defaultflag asc,name asc");
        // Answers the first name in the table that is marked as default and has useflag 0, or an
        // empty text when there is none.
        auto firstName = [&](const QString &table) {
            LoadDataSet(defaults, 0, table + " a", QStringLiteral("name"), dictOrder, 1, dictCondition);
            return defaults.rowCount() > 0 ? defaults.value(0, "name").toString() : QString();
        };
        DefaultPlace = firstName(QStringLiteral("aa_place"));
        DefaultStyle = firstName(QStringLiteral("aa_style"));
        DefaultGrade = firstName(QStringLiteral("aa_grade"));
        DefaultSlumps = firstName(QStringLiteral("aa_slumps"));
        DefaultLine = firstName(QStringLiteral("aa_line"));
        // Queried directly rather than through firstName because the id is needed as well; name
        // and id come from the same row, and without a row the id is 0.
        LoadDataSet(defaults, 0, QStringLiteral("aa_matchno a"), QStringLiteral("name,matchnoid"), dictOrder, 1, dictCondition);
        DefaultMatchno = defaults.rowCount() > 0 ? defaults.value(0, "name").toString() : QString();
        DefaultMatchnoId = defaults.rowCount() > 0 ? defaults.value(0, "matchnoid").toInt() : 0;
        DefaultCement = firstName(QStringLiteral("aa_cement"));
        DefaultStone = firstName(QStringLiteral("aa_stone"));
        DefaultChargeType = firstName(QStringLiteral("aa_chargetype"));

        // Unlike firstName, this accepts a name only when exactly one employee carries the flag.
        // With one match that name is the default; with none or two the choice is open and the
        // fallback is used. The condition useflag=0 leaves out staff whose 离职标志 is ticked in the
        // staff editor.
        auto role = [&](const QString &column, const QString &fallback) {
            LoadDataSet(defaults, 0, QStringLiteral("aa_staff a"), QStringLiteral("name"), QStringLiteral("name asc"), 1,
                        column + "=1 and useflag=0");
            return defaults.rowCount() == 1 ? defaults.value(0, "name").toString() : fallback;
        };
        DefaultZgName = role(QStringLiteral("zg_flag"), QString());
        DefaultKjName = role(QStringLiteral("kj_flag"), QString());
        DefaultSkrName = role(QStringLiteral("sk_flag"), CurUserName);
        DefaultFkrName = role(QStringLiteral("fk_flag"), CurUserName);
        DefaultYwyName = role(QStringLiteral("ywy_flag"), CurUserName);
        DefaultZjyName = role(QStringLiteral("zjy_flag"), CurUserName);
    } catch (const std::exception &) {
    }
}
