#pragma once
// Shared bits of the grid tests: a program folder with a small default layout, and a way to
// wait for a window's worker.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <vector>

#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/files/export_sheet.h"
#include "platform/ui/message_box.h"
#include "test_env.h"
#include "wait_for.h"

namespace gridtest {

// Default layout of "工程目录主项" (keys left to the database: the grid file ships rows of its own): four shown columns (one naming a dropped field) and one
// hidden, written into the grid file of the test folder.
inline void addDefaultLayout()
{
    db::Connection c(GridCfgConnDefName);
    // The test's own layout replaces the shipped one of that name.
    c.exec("delete from xt_gridcfg where gridname='工程目录主项'");
    c.exec("insert into xt_gridcfg (gridname,s_truecolname,d_colcaption,m_colcaption,m_colwidth,m_colno,"
           "m_showflag,d_colproperties,d_coldisplayformat,d_footer,d_totalfooterkind) values "
           "('工程目录主项','name','工程名称','工程名称',160,1,1,0,'',1,1),"
           "('工程目录主项','linkman','联系人','联系人',90,2,1,0,'',0,4),"
           "('工程目录主项','oldfield','旧字段','旧字段',80,3,1,0,'',0,4),"
           "('工程目录主项','qty','方量','方量',90,4,1,4,'#.##',1,5),"
           "('工程目录主项','memo','备注','备注',120,5,0,0,'',0,4),"
           "('其他表格','name','名称','名称',100,1,1,0,'',0,4)");
}

struct Recorded
{
    ui::MessageKind kind;
    QString caption, text;
};

// Records message boxes instead of showing them; questions get `answer`.
class BoxRecorder
{
public:
    explicit BoxRecorder(bool answer = true)
    {
        ui::setMessageBoxHandler([this, answer](ui::MessageKind k, QWidget *, const QString &cap, const QString &t) {
            shown.push_back({k, cap, t});
            return answer;
        });
    }
    ~BoxRecorder() { ui::setMessageBoxHandler({}); }
    std::vector<Recorded> shown;
};

// The rows an export hands its writer, held: data rows' cells in their order.
inline QVector<QVector<QVariant>> SourceRows(const files::ExportSource &sheet)
{
    QVector<QVector<QVariant>> rows;
    sheet.forEachRow([&rows](int, const QVector<QVariant> &cells) {
        rows << cells;
        return true;
    });
    return rows;
}

} // namespace gridtest
