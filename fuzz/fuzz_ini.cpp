// The config.ini reader: the file as the settings loaders read it, and a write back through it.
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
    BakCfgFields fields;
    LoadBakCfgFields(fields, path, now);
    QString shownNext;
    ReadBakCfgForm(path, now, &shownNext);
    return 0;
}
