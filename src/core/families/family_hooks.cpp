/*
 * Defines both dialog hooks, which stay empty until something assigns them.
 */
#include "family_hooks.h"

std::function<bool(QWidget *, int, PatchChoice *)> FieldPatchDialog;
std::function<bool(QWidget *, const QString &, const QString &, const QString &, NODEDATA *)> CategoryChooserDialog;
