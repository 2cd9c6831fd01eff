#pragma once
// The session the project and supplier tests run in: the shared list queries, the data module
// and 管理员 signed in with the administrator role (staff 1). EndPartySession puts back the
// role and clears what a test may have set (rights, upper-case names, dialog hooks).
#include <QString>

#include "core/data_module.h"
#include "core/families/family_hooks.h"
#include "core/globals.h"

// Returns the role to give back to EndPartySession.
inline QString BeginPartySession()
{
    BuildSharedListQueries();
    Clt_DM1 = new TClt_DM1;
    const QString savedRole = CurUserRole;
    CurUserRole = "管理员权限";
    CurUserName = "管理员";
    CurStaffId = 1;
    return savedRole;
}

inline void EndPartySession(const QString &savedRole)
{
    delete Clt_DM1;
    Clt_DM1 = nullptr;
    CurUserRole = savedRole;
    CurRights.clear();
    CurStaffId = 0;
    Lower2Upper = false;
    FieldPatchDialog = nullptr;
    CategoryChooserDialog = nullptr;
}
