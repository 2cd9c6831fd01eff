#pragma once
// Upload of backup archives to the cloud disk's open platform: an OAuth 2.0 token kept in
// config.ini and refreshed after 28 days, and the file API's three steps (pre-create, part
// upload, create). Runs on the caller's worker thread; every failure is returned as text.
//
// The platform's hosts are settings of config.ini, section [Net_Cfg] (tests point them at a
// local server):
//   NetdiskTokenHost   OAuth token and authorisation pages   default https://openapi.baidu.com
//   NetdiskFileHost    file API (pre-create, create)         default https://pan.baidu.com
//   NetdiskUploadHost  part upload                           default https://d.pcs.baidu.com
// Each is a scheme and host (and port), without a closing "/".
#include <QString>
#include <QStringList>

struct BakCfgFields;

struct NetdiskHosts
{
    QString tokenHost, fileHost, uploadHost;
};
NetdiskHosts LoadNetdiskHosts(const QString &iniPath);

// The platform application of this program.
struct NetdiskApp
{
    QString NetdiskAppId, NetdiskAppKey, NetdiskSecretKey;
};
const NetdiskApp &NetdiskApplication();

constexpr qint64 NetdiskPartSize = 4194304;

// One upload run over the given settings and attachment list (label, path, attached name per
// file). Token changes go into `cfg` and into [Baidu_NetDisk_Cfg] of `iniPath`.
class NetdiskUploader
{
public:
    NetdiskUploader(BakCfgFields &cfg, QStringList &attachments, const QString &iniPath, const NetdiskHosts &hosts);

    // Mode 1: every file of the attachment list; mode 0: the test file. "" on success.
    QString UploadToNetdisk(int mode);
    // A token by the authorisation code (refresh false) or the refresh token, stored.
    QString GetNetdiskToken(bool refresh);
    // Uploads NetdiskCurrentFile to NetdiskRemotePath in parts read from the file on disk.
    QString UploadNetdiskFile();
    // Body of a GET on the token client (whatever the status); "" on a failure (logged S_10002).
    QString HttpGetText(const QString &url);

    int NetdiskItemNo = 0;
    QString NetdiskCurrentFile, NetdiskRemotePath;
    qint64 NetdiskFileSize = 0;
    qint64 NetdiskPartCount = 0, NetdiskPartNo = 0;
    QString NetdiskUploadId, NetdiskPartMd5;

private:
    BakCfgFields &cfg_;
    QStringList &attachments_;
    QString iniPath_;
    NetdiskHosts hosts_;
};

// "/apps/澄枫云笺通/" + (folder + "/" when given) + the local file's name.
QString NetdiskRemotePathFor(const QString &folder, const QString &localPath);
// The file the settings dialog's test uploads: AppPath + "/澄枫数据备份_百度网盘验证文件.txt".
QString NetdiskTestFilePath();

// The data module's upload (Clt_DM1's settings and AttachmentList, hosts from the program
// folder's config.ini): what the backup engine and the settings dialog's test call.
QString UploadToNetdisk(int mode);
// The same over explicit settings and attachment list (the backup engine's own copies); the
// token it obtains is kept in `cfg` and in the program folder's config.ini.
QString UploadToNetdisk(BakCfgFields &cfg, QStringList &attachments, int mode);
// Address of the authorisation page the operator takes the code from, and opening it.
QString NetdiskAuthorizeUrl(const NetdiskHosts &hosts);
void OpenNetdiskAuthorizePage();
