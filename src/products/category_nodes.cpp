/*
 * Numbers category nodes, maps each category table to its caption and right codes, and inserts new
 * nodes. InsertCategoryNode reads the parent's code and the highest code among its children, lets
 * NextLevelCode count one further, tests for duplicates and a vanished parent, and only then hands
 * the row to InsertRecord. Errors travel back as message texts, with an empty string meaning
 * success.
 */
#include "category_nodes.h"

#include "core/error_log.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/record_writers.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"

const QString LevelCodeAlphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");

LevelCodeStep NextLevelCode(const QString &parentCode, const QString &highestSibling)
{
    if (highestSibling.isEmpty())
        return {parentCode + "01", {}};
    // The length test comes first in keeping the two at() calls below within range. Under parent
    // "01" a highest code "0205" fails the prefix test, and "010501" fails the length test.
    if (highestSibling.size() != parentCode.size() + 2 || !highestSibling.startsWith(parentCode))
        return {{}, QStringLiteral("保存失败！")};
    const int i1 = int(LevelCodeAlphabet.indexOf(highestSibling.at(highestSibling.size() - 2)));
    const int i2 = int(LevelCodeAlphabet.indexOf(highestSibling.at(highestSibling.size() - 1)));
    // The search is case-sensitive, so an uppercase letter is not found and ends in an error
    // instead of a wrong number.
    if (i1 < 0 || i2 < 0)
        return {{}, QStringLiteral("保存失败！")};
    const int last = int(LevelCodeAlphabet.size()) - 1;
    if (i1 == last && i2 == last)
        return {{}, QStringLiteral("节点溢出！")};
    // The two characters are read as a base-36 number: after "0109" under "01" comes 0*36+9+1 =
    // 10, giving "010a"; after "010z" comes 36, giving "0110".
    const int next = i1 * int(LevelCodeAlphabet.size()) + i2 + 1;
    const int n = int(LevelCodeAlphabet.size());
    return {parentCode + LevelCodeAlphabet.at(next / n) + LevelCodeAlphabet.at(next % n), {}};
}

QString CategoryTreeCaption(const QString &table)
{
    if (table == QLatin1String("aa_companytype"))
        return QStringLiteral("工程分类");
    if (table == QLatin1String("aa_goodstype"))
        return QStringLiteral("产品分类");
    if (table == QLatin1String("aa_providertype"))
        return QStringLiteral("厂商分类");
    return {};
}

QString CategoryRightCode(const QString &table, int operation)
{
    QString module;
    if (table == QLatin1String("aa_companytype"))
        module = QStringLiteral("005");
    else if (table == QLatin1String("aa_goodstype"))
        module = QStringLiteral("008");
    else if (table == QLatin1String("aa_providertype"))
        module = QStringLiteral("022");
    // An unknown table or an operation outside 2 to 5 gives no code. Otherwise the parts are
    // joined: products with operation 3 give "0100803".
    if (module.isEmpty() || operation < 2 || operation > 5)
        return {};
    return "01" + module + "0" + QString::number(operation);
}

bool CheckCategoryRight(const QString &table, int operation)
{
    if (HasRight(CategoryRightCode(table, operation)))
        return true;
    static const char *const words[] = {"浏览", "新增", "修改", "删除"};
    // The words start at operation 2, hence the offset; the range test keeps the index inside the
    // array.
    const QString word = operation >= 2 && operation <= 5 ? QString::fromUtf8(words[operation - 2]) : QString();
    ShowInfo(RightRefusalText(QStringLiteral("员工目录->员工资料"), CategoryTreeCaption(table), word));
    return false;
}

QString InsertCategoryNode(const QString &table, const QString &values, const QString &keyColumn, int parentId,
                           const QString &code, db::MemTable *target)
{
    QString result;
    QString duplicateCondition;
    try {
        QString levelcode;
        {
            // The connection lives only in this block and is gone before InsertRecord runs. The
            // level code and the duplicate condition are declared outside because the insert still
            // needs them.
            db::Connection conn(DbConnDefName);
            QString parentCode, highest;
            if (parentId == -1) {
                highest = conn.scalar("select max(levelcode) as mLV from " + table + " where parentid=-1").toString();
            } else {
                parentCode = conn.scalar("select levelcode from " + table + " where " + keyColumn + "="
                                         + QString::number(parentId))
                                 .toString();
                // The two underscores match exactly two more characters, so under "01" the child
                // "0105" counts but the grandchild "010501" does not.
                highest = conn.scalar("select max(levelcode) as mLV from " + table + " where levelcode like '"
                                      + SqlQuote(parentCode) + "__'")
                              .toString();
            }
            const LevelCodeStep step = NextLevelCode(parentCode, highest);
            if (!step.error.isEmpty())
                return step.error;
            levelcode = step.code;
            // An empty code box stores the level code: that is the code checked.
            duplicateCondition = "tablecode='" + SqlQuote(code.isEmpty() ? levelcode : code) + "'";
            if (conn.scalar("select count(" + keyColumn + ") as iCnt from " + table + " where " + duplicateCondition)
                    .toInt()
                > 0)
                return QStringLiteral("编号重复，请重新输入！");
            // The parent may have been deleted since the tree was loaded; this stops the insert
            // before it creates a node without one.
            if (parentId > 0
                && conn.scalar("select count(" + keyColumn + ") as iCnt from " + table + " where " + keyColumn + "="
                               + QString::number(parentId))
                           .toInt()
                       == 0)
                return QStringLiteral("您所选择的隶属于(父项)已被其他用户删除，请重新选择！");
        }
        const QString stored = code.isEmpty() ? levelcode : code;
        result = InsertRecord(0, target, table, QStringLiteral("name,namecode,parentid,tablecode,levelcode"),
                              values + ",'" + SqlQuote(stored) + "','" + SqlQuote(levelcode) + "'", duplicateCondition,
                              QString(), keyColumn, 0, 0, table, QStringLiteral("*"));
    } catch (const std::exception &e) {
        // The log gets the exception's own text, while the operator sees only the general message.
        WriteErrorLog(0, -1, 0, "A_10001", QString::fromUtf8(e.what()));
        result = QStringLiteral("保存失败！");
    }
    return result;
}
