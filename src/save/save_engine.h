#pragma once
// The one place where bills and records with detail lines are written: a save request (see
// save_request.h) runs in one transaction on a connection of its own - code, keys, duplicate
// check, master row, detail rows, stock, automatic master data, project totals and the
// operation-log row commit together or not at all.
#include <QJsonObject>

#include "save_request.h"

// Reply: msg ("" on success, otherwise the operator's message), m_pkid (new key of an insert,
// else the request's key; 0 after a failure), m_billcode (the code used) and, after a failure
// that was no refusal, detail (the engine's own text of it). `bound`: the
// inserted rows of the detail tables that travel beside the request (see AddDetailDelta).
// `boundContent`: the values of a new row (updateflag 1) bound beside the request, which then
// carries no m_content (see InsertColumnTexts).
QJsonObject ExecuteSaveRequest(const QJsonObject &request, const BoundDetailRows *bound = nullptr,
                               const db::LiteralList *boundContent = nullptr);

// Marks a new bill's code as the proposal its window showed, untouched by the operator
// (member m_codeproposed "1"): when another save took that code meanwhile, the bill takes the
// next free code instead of being refused as a typed code is.
void MarkCodeProposed(QJsonObject &request);
// What the operator is told when a bill was saved under another code than the one its window
// sent; "" when they are the same (or the window sent none).
QString CodeReplacedNotice(const QString &sent, const QString &saved);
