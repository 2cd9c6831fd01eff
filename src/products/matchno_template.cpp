/*
 * Computes a template line's amount, tests the lines before a save and turns their change log into
 * one save request. BuildTemplateSaveRequest does not run TemplateLinesRefusal itself, so a caller
 * that wants the lines checked asks for the refusal first. The detail delta is filled while the
 * request is built and reset before the result is returned.
 */
#include "matchno_template.h"

#include <QJsonObject>

#include "core/money.h"
#include "core/text_routines.h"
#include "platform/db/mem_table.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

namespace {
const QString kCaption = QStringLiteral("产品明细");
}

double TemplateLineAmount(double qty, double price)
{
    // Rounds by way of the amount text, so the number equals what that text shows: with two
    // decimals set, 3 × 0.333 = 0.999 gives 1.
    return AmtToText(qty * price).toDouble();
}

QString TemplateLinesRefusal(const db::MemTable &lines)
{
    if (lines.rowCount() == 0)
        return QStringLiteral("产品明细不能为空，请添加！");
    const QString empty = CheckEmptyDetailRows(lines, QStringLiteral("goodsid"), kCaption);
    if (!empty.isEmpty())
        return empty;
    // A code typed into the cell without a picked material leaves the key 0.
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, QStringLiteral("goodsid")).toLongLong() == 0)
            return kCaption + QStringLiteral("：第(") + QString::number(r + 1) + QStringLiteral(")行为空，请删除！");
    return QString();
}

QString BuildTemplateSaveRequest(int matchnoId, const QString &matchnoName, const db::MemTable &lines,
                                 QJsonObject *sentRequest)
{
    // Stands as the result until a non-empty reply replaces it, so an exception or an empty reply
    // both end in this message.
    QString result = QStringLiteral("保存失败！");
    QJsonObject request;
    try {
        AddJsonPair(request, "modalflag", QStringLiteral("0"));
        AddJsonPair(request, "billflag", QStringLiteral("0"));
        AddJsonPair(request, "updateflag", QStringLiteral("0"));
        AddJsonPair(request, "m_tbname", QStringLiteral("aa_matchno"));
        AddJsonPair(request, "m_fldname", QString());
        AddJsonPair(request, "m_content", "name='" + SqlQuote(matchnoName) + "'");
        AddJsonPair(request, "m_pkname", QStringLiteral("matchnoid"));
        request.insert(QStringLiteral("m_pkid"), matchnoId);
        AddJsonPair(request, "m_billcodde", QString());
        AddJsonPair(request, "m_billid", QStringLiteral("0"));
        AddJsonPair(request, "d_tbcnt", QStringLiteral("1"));
        AddJsonPair(request, "m_checkfld", QString());
        AddDetailDelta(lines, request, 0, QStringLiteral("aa_matchnodetail"), QStringLiteral("matchnodetailid"));
        // Copied before sending, so the caller gets the request even when the engine fails.
        if (sentRequest)
            *sentRequest = request;
        const QJsonObject reply = ExecuteSaveRequest(request);
        if (!reply.isEmpty())
            result = reply.value(QStringLiteral("msg")).toString();
    } catch (...) {
    }
    // Placed after the catch-all, so it runs on success and failure alike.
    ResetDetailDelta();
    return result;
}
