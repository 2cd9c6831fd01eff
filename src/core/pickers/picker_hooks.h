#pragma once
// The "新增" button of a record picker opens the editor of the record kind it lists. The
// editors belong to their own modules, which register them here when they are linked in:
//   key "aa_company", "aa_provider", "aa_carno", "aa_goods", "aa_staff": the two-column
//   picker's editors; "aa_department": the department editor; kPickerDictionaryEditor: the
//   dictionary entry dialog of every other one-column table.
// The editor is shown modally, owned by request.owner (the window under the pop-up, which is
// hidden meanwhile); after each successful save it appends the saved record to request.list
// (the record edit dialogs through ExecForPicker, others with AppendSavedRecord), so that it
// stands at the end of the shown page; the picker makes the last one current, ready to be
// picked. A kind without a registered editor answers NotOpenYetText.
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;
class QTableView;
namespace db { class MemTable; }

inline const QString kPickerDictionaryEditor = QStringLiteral("*dictionary");

struct PickerEntryRequest
{
    QWidget *owner = nullptr;    // parent of the editor
    QString table;               // table of the new record
    QString keyField;            // its key column
    QString nameField;           // "name"
    QString entryCaption;        // dictionaries: caption of the dialog and its name label
    QString categoryCaption;     // dictionaries: long caption
    QString initialName;         // what the operator typed into the search box
    QString extraCondition;      // the picker's own condition ("goodsflag=1": materials only)
    db::MemTable *list = nullptr; // the picker's list (receives the saved row)
    QTableView *view = nullptr;   // the view showing that list
};

using PickerEntryEditor = std::function<void(const PickerEntryRequest &)>;

void RegisterPickerEntryEditor(const QString &key, PickerEntryEditor editor); // empty editor removes
PickerEntryEditor PickerEntryEditorFor(const QString &key);

// Appends a row to list holding the values of saved whose names are fields of list, and posts it.
void AppendSavedRecord(db::MemTable &list, const QVariantMap &saved);
