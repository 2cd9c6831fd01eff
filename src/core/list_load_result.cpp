/*
 * Turns the open or closed state of a loaded table into text for the operator, where empty means
 * success.
 */
#include "list_load_result.h"

#include "platform/db/mem_table.h"

const QString ListLoadFailedText = QStringLiteral("数据加载失败！\r\n原因已写入错误日志，请稍后重试或联系管理员。");

QString LoadFailedText(const QString &reason)
{
    return QStringLiteral("数据加载失败！\r\n原因：") + reason + QStringLiteral("\r\n详情已写入错误日志，请稍后重试或联系管理员。");
}

QString ListLoadResult(const db::MemTable &loaded)
{
    return loaded.isActive() ? QString() : ListLoadFailedText;
}
