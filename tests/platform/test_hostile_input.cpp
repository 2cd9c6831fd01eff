// Input made to break the readers of outside files: lengths and sizes stated far beyond the
// bytes that hold them, and nesting no template has, are refused without any arithmetic on
// them overflowing or any recursion running away.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

#include "hostile_files.h"
#include "platform/db/db_head.h"
#include "platform/files/zip_archive.h"
#include "platform/report/report_expr.h"
#include "platform/report/report_template.h"

namespace {

// Each case lays out one schema row with hostile::schemaPage and reads it back through
// db::readFileHead. A row whose stated lengths do not fit must neither yield a table name nor cost
// the file its standing as a database.
TEST(HostileInput, SchemaRowStatingLengthsBeyondItsCellIsLeftToTheFullCheck)
{
    const quint64 huge = std::numeric_limits<quint64>::max(); // a text of about 2^63 bytes
    const struct
    {
        const char *what;
        // SQLite serial types, not lengths: an odd value N from 13 up is a text of (N - 13) / 2
        // bytes. So 23 is the 5 bytes "table", 17 the 2 bytes "t1", and 13 + 2 * 600 a name of 600
        // bytes. Two huge ones add up to 2^64 - 14, which a signed 64-bit sum cannot hold.
        quint64 type, name;
        QByteArray body;
        // Empty also marks a row that must be given up: tablesComplete is then expected false, so
        // that a caller can tell an unread list from a file without tables.
        QStringList tables;
    } cases[] = {
        {"as written", 23, 17, "tablet1", {"t1"}},
        {"name of 2^63 bytes", 23, huge, "tablet1", {}},
        {"both of 2^63 bytes", huge, huge, "tablet1", {}},
        {"type of 2^63 bytes ending the page", huge, 17, "table", {}},
        {"name longer than the page", 23, 13 + 2 * 600, "tablet1", {}},
    };
    for (const auto &c : cases) {
        const db::FileHead h = db::readFileHead(hostile::schemaPage(c.type, c.name, c.body));
        EXPECT_TRUE(h.isDatabase) << c.what;
        EXPECT_EQ(h.tablesComplete, !c.tables.isEmpty()) << c.what;
        EXPECT_EQ(h.tables, c.tables) << c.what;
    }
}

// Listing such an archive succeeds; the refusal has to come from unzipTo, naming the member at
// which the stated sizes stop being possible.
TEST(HostileInput, MembersStatingMoreThanAnyDiskHoldsAreRefusedBeforeAnythingIsWritten)
{
    const quint64 int64Max = quint64(std::numeric_limits<qint64>::max());
    // One such member stays within kZipMaxStatedBytes, but two exceed it by one or two bytes
    // whichever way the division rounds, so only a running total catches b.rpt.
    const quint64 half = quint64(files::kZipMaxStatedBytes) / 2 + 1;
    const struct
    {
        const char *what;
        QVector<hostile::Member> members;
        QString refused;
    } cases[] = {
        {"a sum that wraps", {{"a.bak", "abc", 3}, {"Print/y.rpt", "x", int64Max}}, "Print/y.rpt"},
        {"beyond the signed range", {{"Print/z.rpt", "x", std::numeric_limits<quint64>::max()}}, "Print/z.rpt"},
        {"together beyond", {{"a.rpt", "x", half}, {"b.rpt", "y", half}}, "b.rpt"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString archive = dir.filePath("hostile.zip");
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hostile::zip64Archive(c.members));
        f.close();
        QVector<files::ZipMember> listed;
        ASSERT_EQ(files::listZip(archive, &listed), QString()) << c.what;
        // Whatever room there were.
        files::UnzipLimits limits;
        // With unlimited room a refusal cannot come from a full disk, so the kind must be
        // Impossible.
        limits.room = std::numeric_limits<qint64>::max();
        files::UnzipRefusal why;
        const QString e = files::unzipTo(archive, dir.filePath("out"), {}, limits, &why);
        EXPECT_FALSE(e.isEmpty()) << c.what;
        EXPECT_EQ(why.kind, files::UnzipRefusal::Impossible) << c.what << ": " << e.toStdString();
        EXPECT_EQ(why.member, c.refused) << c.what;
        // In the first case a.bak is honest and comes before the refused member, so this holds
        // only if all sizes are checked before the first write. A folder that was never made
        // counts as empty too.
        EXPECT_TRUE(QDir(dir.filePath("out")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << c.what;
    }
}

TEST(HostileInput, ExpressionsNestedOrLongerThanAnyTemplateHoldsAreRefused)
{
    const int n = 100000;
    // The first three nest; the last two are flat but hold 100001 operands or arguments, so a
    // limit on brackets alone would not refuse them.
    const QString deep[] = {
        QString(n, '(') + "1" + QString(n, ')'),
        QString(n, '-') + "1",
        QString(n, '<') + "a",
        "1" + QString("+1").repeated(n),
        "f(" + QString("1,").repeated(n) + "1)",
    };
    for (const QString &text : deep) {
        QString error;
        EXPECT_EQ(report::parseExpression(text, &error), nullptr) << text.left(12).toStdString();
        EXPECT_FALSE(error.isEmpty());
        // In a text object it prints as written.
        const QVector<report::TextPiece> pieces = report::splitText("[" + text + "]");
        ASSERT_EQ(pieces.size(), 1);
        EXPECT_EQ(pieces[0].expr, nullptr);
    }
    // What templates hold still reads.
    for (const QString &text : {QString("((((1))))*-(-2)"), "1" + QString("+1").repeated(300)}) {
        QString error;
        const report::ExprPtr e = report::parseExpression(text, &error);
        ASSERT_NE(e, nullptr) << error.toStdString();
        // Both texts hold numbers and operators only, so evaluating them needs nothing from the
        // context.
        struct None : report::ExprContext
        {
            QVariant field(const QString &, const QString &, bool *) override { return {}; }
            QVariant variable(const QString &, bool *) override { return {}; }
            QVariant sum(const report::ExprPtr &, bool *) override { return {}; }
            QVariant call(const QString &, const QVariantList &, bool *) override { return {}; }
        } ctx;
        QVariant v;
        ASSERT_TRUE(report::evaluate(e, ctx, &v));
        // The values are 1 * -(-2) = 2 and 1 + 300 = 301.
        EXPECT_GT(report::toNumber(v), 0);
    }
}

// Every ordered comparison with NaN is false, so a check that only asks whether a size is too
// small or too large would let it pass.
TEST(HostileInput, TemplateSizesThatAreNoNumbersAreRefused)
{
    for (const char *value : {"nan", "NaN", "-nan", "inf"}) {
        report::Template t;
        QString error;
        const QByteArray xml = QByteArray(R"(<Report><Page width=")") + value + R"("/></Report>)";
        EXPECT_FALSE(t.fromXml(xml, &error)) << value;
        EXPECT_TRUE(error.contains("width")) << error.toStdString();
    }
}

} // namespace
