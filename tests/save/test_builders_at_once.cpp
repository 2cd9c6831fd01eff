// Requests built on several threads at once: each numbers its own rows, none waits for another,
// and a builder that never reset leaves nothing in the next request.
#include <QJsonArray>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "save_fixture.h"

using namespace savetest;

namespace {

// Line table without a database: `loaded` stored rows (keys from 100), then `added` new rows;
// the first stored row edited and the second deleted when there are enough.
void lines(db::MemTable &t, const QString &key, int loaded, int added)
{
    t.setFields({{key, QMetaType::LongLong}, {"goodsid", QMetaType::LongLong}, {"qty", QMetaType::Double}});
    db::ResultSet rs;
    rs.fields = t.fields();
    for (int i = 0; i < loaded; ++i)
        rs.rows << db::Row{qlonglong(100 + i), qlonglong(1), 1.0};
    t.load(rs);
    if (loaded > 0) {
        t.first();
        t.setFieldValue("qty", 2.0);
        t.post();
    }
    if (loaded > 1) {
        t.setCurrentRow(1);
        t.deleteCurrent();
    }
    for (int i = 0; i < added; ++i)
        appendLine(t, 7, i);
}

// The row arrays of a request as "kind K:key" items, in the numbering the engine walks.
QStringList numbering(const QJsonObject &r)
{
    QStringList out;
    for (const char *kind : {"insertdata", "editdata", "deldata"})
        for (int k = 0; r.contains(kind + QString::number(k)); ++k) {
            const QJsonArray a = r.value(kind + QString::number(k)).toArray();
            out << QString("%1 %2:%3").arg(kind).arg(k).arg(a.at(QString(kind) == "insertdata" ? 4 : QString(kind) == "editdata" ? 1 : 0).toString().section('=', 0, 0));
        }
    return out;
}

const QStringList kExpected = {"insertdata 0:aid", "insertdata 1:aid", "insertdata 2:bid", "insertdata 3:bid",
                               "insertdata 4:bid", "editdata 0:aid",   "editdata 1:bid",   "deldata 0:aid",
                               "deldata 1:bid"};

} // namespace

TEST(BuildersAtOnce, EachThreadNumbersItsOwnRequest)
{
    EnsureDeltaLists();
    constexpr int kThreads = 4, kRequests = 300;
    std::vector<QStringList> wrong(kThreads);
    std::vector<std::thread> builders;
    for (int t = 0; t < kThreads; ++t)
        builders.emplace_back([t, &wrong] {
            db::MemTable a, none, b;
            lines(a, "aid", 3, 2);
            lines(none, "cid", 0, 0);
            lines(b, "bid", 2, 3);
            for (int i = 0; i < kRequests && wrong[t].isEmpty(); ++i) {
                QJsonObject r;
                AddDetailDelta(a, r, 0, "ta", "aid");
                AddDetailDelta(none, r, 1, "tn", "cid");
                AddDetailDelta(b, r, 2, "tb", "bid");
                if (numbering(r) != kExpected)
                    wrong[t] = numbering(r);
                // Every other request is left without a reset, as a builder that failed would.
                if (i % 2)
                    ResetDetailDelta();
            }
        });
    for (std::thread &b : builders)
        b.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t].join(" | ").toStdString(), "") << "thread " << t;
    ResetDetailDelta();
}

TEST(BuildersAtOnce, ANewRequestNumbersFromZeroAfterOneLeftUnreset)
{
    EnsureDeltaLists();
    db::MemTable a, b;
    lines(a, "aid", 3, 2);
    lines(b, "bid", 2, 3);
    QJsonObject failed;
    AddDetailDelta(a, failed, 0, "ta", "aid"); // its builder stopped here
    QJsonObject next;
    AddDetailDelta(b, next, 0, "tb", "bid");
    EXPECT_EQ(numbering(next).join(" | ").toStdString(),
              "insertdata 0:bid | insertdata 1:bid | insertdata 2:bid | editdata 0:bid | deldata 0:bid");
    // The values shown are those of the request collected last.
    EXPECT_EQ(DeltaInsertNo, 3);
    EXPECT_EQ(DeltaInsertCount, 3);
    ResetDetailDelta();
}
