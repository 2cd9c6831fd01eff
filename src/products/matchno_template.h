#pragma once
// Mix-ratio template lines (aa_matchnodetail) without a window: the line amount, the checks
// before a save and the save request that writes the changed lines of one code.
#include <QString>

class QJsonObject;
namespace db { class MemTable; }

// qty × price rounded to the amount decimals of the settings.
double TemplateLineAmount(double qty, double price);

// "" when the lines may be saved; otherwise the message: no line at all, or the first line
// (counted from 1) without a material ("产品明细：第(N)行为空，请删除！"). A line whose
// material key is 0 names no material either.
QString TemplateLinesRefusal(const db::MemTable &lines);

// Sends the changed lines of `lines` (its change log) as one request to the save engine; the
// master row aa_matchno is not written. "" when saved, otherwise the engine's message
// ("保存失败！" when there was no reply or building the request failed). sentRequest
// receives the request (tests).
QString BuildTemplateSaveRequest(int matchnoId, const QString &matchnoName, const db::MemTable &lines,
                                 QJsonObject *sentRequest = nullptr);
