#pragma once
// The online upgrade without its window: the version file on the maker's download site, the
// download of the upgrader into the program folder, the progress text, and the marks the
// upgrade and release-notes windows put on their notes.
//
// The download site is config.ini [Net_Cfg] UpdateSite (scheme and host, default the
// program's web site over https; a plant may name an http site of its own network); tests
// point it at a local server.
//
// The version file is a JSON object: "version" (update number, integer in text form),
// "title", "content", and for the upgrader it announces "size" (bytes) and "sha256" (64
// hexadecimal digits). Both are required: a program is started only when it is the one the
// version file vouches for.
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

QString UpgradeSite(const QString &iniPath);
// VersionFileUrl and UpgraderUrl from the download site of the program folder's config.ini.
void ApplyUpgradeSite();

// What the last version file announced for the upgrader (-1 / "" when it did not).
extern qint64 LatestUpgraderSize;
extern QString LatestUpgraderSha256;

// 0 check failed (logged "R_10001" when the body was not a version file), 1 no newer build,
// 2 newer build, from the version file at the address (VersionFileUrl, read by the caller on
// the user-interface thread). Fills LatestVersion, LatestTitle, LatestContent and the two above.
int CheckNewVersion(const QString &versionFileUrl);
// A version file's body read into LatestVersion, LatestTitle, LatestContent and the two above,
// in that order (what was read before a failure stays); the update number it announces. A
// missing or malformed member throws std::runtime_error (ReplyError for a malformed one) naming it.
int ReadVersionFile(const QString &body);
// Why the last check failed, naming the server and what was missing ("" after a good check).
extern QString LatestCheckFailure;

// Shared between the window and the download worker; outlives both.
struct UpgraderDownload
{
    std::atomic_bool cancel{false};
    std::mutex lock;        // the file takes its name only under it, after a last look at cancel
    bool cancelled = false; // guarded by lock
    // Called by the window's 取消: after it no upgrader file is left, whatever the worker does.
    void Cancel(const QString &upgraderPath);
};

// Marker of a download stopped by Cancel (nothing to show).
extern const QString DownloadCancelledText;

// Downloads url into upgraderPath (an older file there is deleted first). The file appears,
// executable, only when it has `size` bytes and the digest `sha256`; without either nothing
// is downloaded, and a server sending more is stopped at `size`. Answers
// "" on success, DownloadCancelledText after a cancel, "暂无更新文件！" for an empty body, or
// "网络错误或更新文件不存在！" + the reason + "（服务器：" + host and port + "）". progress gets (content length, bytes read).
QString DownloadUpgrader(const QString &url, const QString &upgraderPath, qint64 size, const QString &sha256,
                         UpgraderDownload &state, const std::function<void(qint64, qint64)> &progress);

// speed + "K/s[" + read + "K/" + total + "K]" with speed in KiB per second; an elapsed time
// below one millisecond counts as one.
QString DownloadProgressText(qint64 contentLength, qint64 readCount, qint64 elapsedMs);

// Notes as the windows show them: every line break one "\n" (positions below count in it).
QString NormalizeNotes(const QString &text);
// Bold marks of the upgrade window's notes: (position, length) per marker line, the first
// whole-word occurrence of the line's text in the whole text.
QList<QPair<int, int>> UpgradeNotesMarks(const QString &notes);
// Marks of the release-notes window: the fixed green range, then per line with "升级内容："
// 13 characters red and bold, else per line with "正式版发布！" 14 characters maroon and bold.
struct NotesMark
{
    int position, length;
    int color; // 0x00BBGGRR
    bool bold;
};
QList<NotesMark> UpdateLogMarks(const QString &notes);
// First whole-word, case-sensitive occurrence of word in text, or -1.
int FindWholeWord(const QString &text, const QString &word);
