#pragma once
// Dialogs the family bases open that live in the subsystems above core. Each subsystem sets
// its hook at start (RegisterParties, RegisterProducts); an unset hook answers "not chosen".
#include <QString>
#include <functional>

#include "core/category_tree.h"

class QWidget;

// The batch field update dialog (TFrm_AA_PatchEdit1): mode as that dialog knows it.
struct PatchChoice
{
    int value = -1;
    QString text;
    QString nameColumn; // column of the list receiving the chosen text (pick-list modes)
};
extern std::function<bool(QWidget *owner, int mode, PatchChoice *choice)> FieldPatchDialog;

// The category tree window in its choosing mode (TFrm_Clt_TreeList): true and the chosen
// node (the root "全部" has id -1) when a node was chosen.
extern std::function<bool(QWidget *owner, const QString &table, const QString &keyColumn, const QString &caption,
                          NODEDATA *chosen)>
    CategoryChooserDialog;
