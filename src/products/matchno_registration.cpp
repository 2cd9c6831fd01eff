/*
 * Each opening runs a fresh dialog on the stack until it closes, ignores the arguments and returns
 * false.
 */
#include "matchno_registration.h"

#include <QVariantMap>

#include "AA_MatchnoModalList.h"
#include "shell/window_registry.h"

void RegisterMatchno()
{
    RegisterModalWindow(QStringLiteral("TFrm_AA_MatchnoModalList"), [](QWidget *owner, const QVariantMap &) {
        TFrm_AA_MatchnoModalList w(owner);
        w.exec();
        return false;
    });
}
