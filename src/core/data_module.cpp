/*
 * Prepares a run when the module is constructed: it clears leftovers of earlier runs, sets the
 * upgrade addresses, registers the database connections and then reads the backup settings. It
 * also dispatches the functions that print templates call by name.
 */
#include "data_module.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "conn_pool.h"
#include "error_log.h"
#include "globals.h"
#include "money.h"
#include "platform/files/held_temp.h"
#include "text_routines.h"

TClt_DM1 *Clt_DM1 = nullptr;

TClt_DM1::TClt_DM1(QObject *owner) : QObject(owner)
{
    UpgradeCancelled = true;
    UpgraderPath = AppPath + "/KmxUpgrader.exe";
    // An exception here only cuts the clean-up short; the settings and connection definitions
    // below are still set up.
    try {
        // The upgrader downloaded by the previous run has done its work.
        if (QFile::exists(UpgraderPath))
            QFile::remove(UpgraderPath);
        for (const char *dir : {"/T_Zip/", "/T_Img/", "/T_Video/"}) {
            const QString path = AppPath + QString::fromLatin1(dir);
            // Another program on the same folder may be backing up: the folder its run holds stays.
            if (QDir(path).exists())
                files::emptyFolderExceptHeld(path);
        }
    } catch (...) {
    }
    BuiltInUpdateNo = 20;
    UpgraderUrl = SiteUrl + "/down/upload/soft/x86/" + VersionText(SoftVersion) + "/c/cltupdate.exe";
    VersionFileUrl = SiteUrl + "/down/upload/soft/x86/" + VersionText(SoftVersion) + "/c/clt.ini";
    InitConnectionPool();
    AttachmentList.clear();
    LoadBakCfg();
}

TClt_DM1::~TClt_DM1() = default;

void TClt_DM1::LoadBakCfg()
{
    LoadBakCfgFields(*this, AppPath + "/config.ini", QDateTime::currentDateTime());
}

QVariant TClt_DM1::ReportUserFunction(const QString &name, const QVariantList &params)
{
    // Upper-casing makes the lookup independent of how a template spells the name.
    const QString n = name.toUpper();
    // A missing parameter becomes an invalid QVariant, which converts to 0 or an empty string, so
    // a call with too few arguments does not read past the list.
    auto p = [&](int i) { return i < params.size() ? params[i] : QVariant(); };
    if (n == QLatin1String("AMTTOCN"))
        return AmtToCN(p(0).toDouble());
    if (n == QLatin1String("NUMTOCN"))
        return NumToCN(p(0).toString());
    if (n == QLatin1String("AMTTONUM"))
        return AmtToNum(p(0).toInt(), p(1).toDouble());
    return QVariant();
}
