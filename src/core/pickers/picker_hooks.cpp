/*
 * Keeps one process-wide map from lower-cased key to entry editor, so lookups ignore case, and
 * copies saved records into a picker's list.
 */
#include "picker_hooks.h"

#include <QHash>

#include "platform/db/mem_table.h"

namespace {
QHash<QString, PickerEntryEditor> &registry()
{
    // Created on first use, so registrations made during static initialisation find it ready.
    static QHash<QString, PickerEntryEditor> editors;
    return editors;
}
} // namespace

void RegisterPickerEntryEditor(const QString &key, PickerEntryEditor editor)
{
    if (editor)
        registry().insert(key.toLower(), std::move(editor));
    else
        registry().remove(key.toLower());
}

PickerEntryEditor PickerEntryEditorFor(const QString &key)
{
    // An unregistered key yields an empty function, to be tested before calling.
    return registry().value(key.toLower());
}

void AppendSavedRecord(db::MemTable &list, const QVariantMap &saved)
{
    if (!list.isActive())
        return;
    list.append();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (list.hasField(it.key()))
            list.setFieldValue(it.key(), it.value());
    list.post();
}
