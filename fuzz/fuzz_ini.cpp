// The config.ini reader: the file as the settings loaders read it, and a write back through it;
// then the input's head written as a value, as a server's reply would be, which never adds a line.
#include <cstdlib>

#include "fuzz_env.h"
#include "core/bak_cfg.h"
#include "maintenance/bak_cfg_edit.h"
#include "platform/files/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(data, size, QStringLiteral("config.ini"));
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    {
        IniFile ini(path);
        for (const char *section : {"Other", "Bak_Cfg", "Net_Cfg", "Email_Cfg"}) {
            const QString s = QString::fromLatin1(section);
            if (!ini.sectionExists(s))
                continue;
            for (const QString &k : ini.keys(s)) {
                ini.readString(s, k);
                ini.readInteger(s, k, 1);
                ini.readBool(s, k, true);
            }
        }
        ini.writeString(QStringLiteral("Other"), QStringLiteral("MoreSoft"), QStringLiteral("1"));
        ini.writeInteger(QStringLiteral("新节"), QStringLiteral("键"), 7);
        ini.save();
    }
    {
        const QString none = QStringLiteral("\x01none");
        const IniFile before(path);
        const QString site = before.readString(QStringLiteral("Net_Cfg"), QStringLiteral("UpdateSite"), none);
        const bool hadNet = before.sectionExists(QStringLiteral("Net_Cfg"));
        IniFile ini(path);
        const QString value = QString::fromUtf8(fuzz::bytes(data, std::min<size_t>(size, 256)));
        const QString section = QStringLiteral("Baidu_NetDisk_Cfg"), key = QStringLiteral("B_N_access_token");
        const bool written = ini.writeString(section, key, value);
        const bool saved = ini.save();
        if (!written && saved)
            std::abort(); // a refused value was reported kept
        const IniFile after(path);
        if (saved && (after.readString(QStringLiteral("Net_Cfg"), QStringLiteral("UpdateSite"), none) != site
                      || after.sectionExists(QStringLiteral("Net_Cfg")) != hadNet
                      || after.readString(section, key) != value.trimmed()))
            std::abort(); // the value changed another setting, or was not kept as written
    }
    BakCfgFields fields;
    LoadBakCfgFields(fields, path, now);
    QString shownNext;
    ReadBakCfgForm(path, now, &shownNext);
    return 0;
}
