// The payment notice of a stock-in bill as it lands on the clipboard.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "stockin/logic/payment_text.h"

namespace {

// Fixture for the notice tests. SetUp fills the company globals and one bill header with known
// texts, each test adds its lines, and PaymentInfoText is then called on both. The table is filled
// in memory, so no data file is needed.
class PaymentText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order name, phone, address is what TearDown relies on when it restores by index. The
        // three are globals, so without the restore this payer would carry over into later tests.
        saved = {CompanyName, CompanyPhone, CompanyAdr};
        CompanyName = QStringLiteral("澄枫混凝土有限公司");
        CompanyPhone = QStringLiteral("0571-88886666");
        CompanyAdr = QStringLiteral("杭州市余杭区建材路8号");
        lines.setFields({{"purchasedetailid", QMetaType::LongLong}, {"name", QMetaType::QString},
                         {"goodsmodal", QMetaType::QString}, {"qty", QMetaType::Double},
                         {"unit_name", QMetaType::QString}, {"amt", QMetaType::Double}});
        bill.csName = QStringLiteral("华通建材");
        bill.linkman = QStringLiteral("赵六");
        bill.phone = QStringLiteral("13800001111");
        bill.adr = QStringLiteral("湖州市长兴县");
        bill.fkrName = QStringLiteral("李四");
        bill.remark = QStringLiteral("月底结清");
    }
    void TearDown() override
    {
        CompanyName = saved[0];
        CompanyPhone = saved[1];
        CompanyAdr = saved[2];
    }
    void addLine(const QString &name, const QString &modal, const QVariant &qty, const QString &unit,
                 const QVariant &amt)
    {
        lines.append();
        lines.setFieldValue("name", name);
        lines.setFieldValue("goodsmodal", modal);
        lines.setFieldValue("qty", qty);
        lines.setFieldValue("unit_name", unit);
        lines.setFieldValue("amt", amt);
        lines.post();
    }
    // The notice's lines between "{" and "}".
    QString body() const
    {
        const QString t = PaymentInfoText(bill, lines);
        // The 3 skips the brace and its line break. With no lines the closing brace follows at
        // once, so the length passed to mid is 0 and the result is an empty string.
        const qsizetype from = t.indexOf("{\r\n") + 3;
        return t.mid(from, t.indexOf("}\r\n") - from);
    }

    QStringList saved;
    db::MemTable lines;
    PurchaseHeaderValues bill;
};

// Fixes the exact text, including what is easy to lose in an edit: the payer block uses the
// half-width colon and the payee block the full-width one, lines end in \r\n, and the last rule
// has no line break after it. The total is 3500 + 212.30 = 3712.30.
TEST_F(PaymentText, TwoLineBillByteForByte)
{
    addLine(QStringLiteral("水泥"), QStringLiteral("P.O42.5"), 10, QStringLiteral("吨"), 3500);
    // The empty model still keeps the spaces on both sides of it, so two spaces stand before the
    // X.
    addLine(QStringLiteral("中砂"), QString(), 2.5, QStringLiteral("吨"), 212.3);
    const QString expected = QStringLiteral(
        "--------------------------------------------------\r\n"
        "**************************************************\r\n"
        "【付款单位】:澄枫混凝土有限公司\r\n"
        "【付款人姓名】:李四\r\n"
        "【付款人电话】:0571-88886666\r\n"
        "【付款人地址】:杭州市余杭区建材路8号\r\n"
        "**************************************************\r\n"
        "【收款单位】：华通建材\r\n"
        "【收款人姓名】：赵六\r\n"
        "【收款人电话】：13800001111\r\n"
        "【收款人地址】：湖州市长兴县\r\n"
        "**************************************************\r\n"
        "【付款明细】：\r\n"
        "{\r\n"
        "      #1、水泥 P.O42.5 X 10吨 ￥3500.00;\r\n"
        "      #2、中砂  X 2.5吨 ￥212.30;\r\n"
        "}\r\n"
        "**************************************************\r\n"
        "\r\n"
        "【付款金额】：￥3712.30\r\n"
        "\r\n"
        "**************************************************\r\n"
        "\r\n"
        "【备注】：月底结清\r\n"
        "\r\n"
        "**************************************************\r\n"
        "--------------------------------------------------");
    EXPECT_EQ(PaymentInfoText(bill, lines).toStdString(), expected.toStdString());
}

TEST_F(PaymentText, LinesAndTotalOfTheLinesAsTheyStand)
{
    // No line: only the closing brace, and ￥0.00.
    EXPECT_EQ(body(), "");
    EXPECT_TRUE(PaymentInfoText(bill, lines).contains("【付款金额】：￥0.00\r\n"));

    // An emptied quantity shows as nothing and an emptied amount as 0.00; both count as 0.
    addLine(QStringLiteral("水泥"), QStringLiteral("P.O42.5"), QVariant(), QStringLiteral("吨"), 100);
    addLine(QStringLiteral("碎石"), QStringLiteral("5-25"), 3, QStringLiteral("吨"), QVariant());
    // The amount's half cent goes up, to 1234567.01. The total is 100 + 0 + 1234567.005, shown as
    // 1234667.01.
    addLine(QStringLiteral("外加剂"), QStringLiteral("聚羧酸"), 0.125, QStringLiteral("kg"), 1234567.005);
    // A deleted line is not paid.
    addLine(QStringLiteral("删掉的"), QString(), 1, QStringLiteral("吨"), 999);
    // The current row is still the line just added, so this removes the 999 one. Neither the
    // numbering nor the total may show it.
    lines.deleteCurrent();
    EXPECT_EQ(body(), "      #1、水泥 P.O42.5 X 吨 ￥100.00;\r\n"
                      "      #2、碎石 5-25 X 3吨 ￥0.00;\r\n"
                      "      #3、外加剂 聚羧酸 X 0.125kg ￥1234567.01;\r\n");
    EXPECT_TRUE(PaymentInfoText(bill, lines).contains("【付款金额】：￥1234667.01\r\n"));

    // The payer's phone and address are the company's whatever 付款人 holds.
    bill.fkrName.clear();
    // An empty payer name leaves its label in place with nothing after the colon, and the phone
    // line follows directly.
    const QString t = PaymentInfoText(bill, lines);
    EXPECT_TRUE(t.contains("【付款人姓名】:\r\n【付款人电话】:0571-88886666\r\n"));
}

} // namespace
