#pragma once
// Saving in an edit dialog under test.
#include <QObject>
#include <QPushButton>
#include <QString>

#include "core/families/RecordEditDialog.h"
#include "wait_for.h"

// Clicks a save button of `d` and waits until the save is reported and the dialog is enabled
// again. Answers the result ("" saved, "no" nothing to write, else the message shown), or
// "<none>" when no save finished within `ms`.
inline QString SaveInEditor(RecordEditDialog &d, QPushButton *button, int ms = 60000)
{
    QString result = QStringLiteral("<none>");
    auto c = QObject::connect(&d, &RecordEditDialog::saveFinished, [&](const QString &r) { result = r; });
    button->click();
    waitFor([&] { return result != QLatin1String("<none>") && d.isEnabled(); }, ms);
    QObject::disconnect(c);
    return result;
}
