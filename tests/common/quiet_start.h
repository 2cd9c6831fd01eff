#pragma once
// Settings of a test's program folder under which the main window starts quietly: the upgrade
// check asks a closed local port, never the maker's site, and no warning list opens beside it.
#include "platform/files/ini_file.h"
#include "test_env.h"

inline void SetQuietStart(const TestAppDir &app)
{
    IniFile ini(app.file("config.ini"));
    ini.writeString("Net_Cfg", "UpdateSite", "http://127.0.0.1:9");
    ini.writeString("Other", "warntype", "0");
    ini.save();
}
