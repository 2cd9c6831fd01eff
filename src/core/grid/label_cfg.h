#pragma once
// Input-label captions of editors and entry frames follow the column captions of the list
// grid that shows their records: a label "工程名称：" shows the operator's caption for the
// column whose system caption is 工程名称.
//
//     // editor's load worker:
//     db::MemTable labels;  LoadLabelCfgInto(labels, "工程目录主项");
//     // then on the UI thread:
//     ApplyLabelCaptionsFrom(labels, panel);
#include <QString>

class QWidget;
namespace db { class MemTable; }

// The shared table of the data module (Clt_DM1->FDM_LabelCfg).
void LoadLabelCfg(const QString &gridName);
void LoadDefaultLabelCfg(const QString &gridName);
QString CaptionFromCfg(const QString &caption);
void ApplyLabelCaptions(QWidget *container);

// The same on a table of the caller's.
void LoadLabelCfgInto(db::MemTable &target, const QString &gridName);
void LoadDefaultLabelCfgInto(db::MemTable &target, const QString &gridName);
QString CaptionFromCfgIn(const db::MemTable &cfg, const QString &caption);
void ApplyLabelCaptionsFrom(const db::MemTable &cfg, QWidget *container);
