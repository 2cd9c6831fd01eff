// The online upgrade against a local download site: the version check's three results, the
// upgrader's download with progress, refusal of an incomplete or altered file, cancel; the
// upgrade window and the release notes.
#include <QCryptographicHash>
#include <QPushButton>
#include <QLabel>
#include <QProgressBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <thread>

#include "core/globals.h"
#include "test_servers.h"
#include <QUrl>
#include "log_reader.h"
#include "maintenance/Clt_UpdateLog.h"
#include "maintenance/PC_UpdateVer.h"
#include "maintenance/online_upgrade.h"
#include "maintenance/upgrade_registration.h"
#include "shell/Main.h"
#include "shell/shell_registration.h"
#include "maintenance_fixture.h"
#include "platform/files/ini_file.h"
#include "platform/worker/worker.h"
#include "window_test.h"

using namespace mainttest;

namespace {

// Both paths serve twice: as the routes the local server answers, and as what the program must
// append to its configured site.
const QString kVersionPath = "/down/upload/soft/x86/12.1/c/clt.ini";
const QString kUpgraderPath = "/down/upload/soft/x86/12.1/c/cltupdate.exe";

// Byte i is (i * 13 + 5) mod 256, so 0 gives 5, 1 gives 18 and 20 gives 265 - 256 = 9. The content
// is the same in each run, which lets a digest and a byte-by-byte comparison be computed from it
// again.
QByteArray upgraderBytes(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 13 + 5) & 0xFF);
    return b;
}

// Gives 64 lowercase hex digits; tests shorten or replace this text to get a missing or wrong
// digest.
QString sha256(const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); }

// A negative size or an empty digest leaves that member out of the JSON altogether. A size of 0 is
// still written, so "empty file" and "size not announced" stay separate cases.
QJsonObject versionFile(const QString &version, qint64 size, const QString &sha = QString())
{
    QJsonObject o{{"version", version}, {"title", "2024120101"}, {"content", "增加：\n1、对账单可直接发邮件；\n修正：\n1、打印预览偶尔空白。"}};
    if (size >= 0)
        o["size"] = double(size);
    if (!sha.isEmpty())
        o["sha256"] = sha;
    return o;
}

// A program folder whose download site is a local server that serves the upgrader file.
struct SiteFixture
{
    TestAppDir app;
    QTemporaryDir files;
    QByteArray upgrader = upgraderBytes(700000);
    std::unique_ptr<HttpTestServer> server;
    // The site must be saved in config.ini before ApplyUpgradeSite runs, because the two download
    // addresses are expected to come from it. The globals outlive a test, so each fixture sets
    // them again; update number 20 is the installed build against which "21" counts as newer and
    // "20" or "19" does not.
    SiteFixture()
    {
        writeFile(files.filePath("cltupdate.exe"), upgrader);
        server = std::make_unique<HttpTestServer>();
        IniFile ini(app.file("config.ini"));
        // The site is written with a closing slash, yet the addresses are expected to hold just
        // one slash between host and path.
        ini.writeString("Net_Cfg", "UpdateSite", server->base() + "/");
        ini.save();
        BuiltInUpdateNo = 20;
        UpgraderPath = app.file("KmxUpgrader.exe");
        UpgradeCancelled = true;
        ApplyUpgradeSite();
    }
    // Sets both routes together. A download route that names no file, body or status gets the
    // normal upgrader file, so a caller may pass nothing, while a route with its own content or
    // error status is left as it is.
    void serve(const QJsonObject &version, const QJsonObject &download = {})
    {
        QJsonObject d = download;
        if (!d.contains("file") && !d.contains("body") && !d.contains("status"))
            d["file"] = files.filePath("cltupdate.exe");
        server->setRoutes({{"GET " + kVersionPath, QJsonObject{{"body", version}}}, {"GET " + kUpgraderPath, d}});
    }
};

} // namespace

TEST(Upgrade, VersionCheckGivesItsThreeResults)
{
    SiteFixture f;
    EXPECT_EQ(VersionFileUrl, f.server->base() + kVersionPath);
    EXPECT_EQ(UpgraderUrl, f.server->base() + kUpgraderPath);
    struct Case
    {
        const char *name;
        QJsonValue body;
        int result;
        bool logged;
    };
    // Result 2 means a newer build, 1 means none newer and 0 means the check failed. A version
    // file without the word "version" also gives 0 but writes no R_10001 entry, unlike the
    // malformed files below it.
    const QList<Case> cases = {
        {"newer", versionFile("21", 10), 2, false},
        {"same", versionFile("20", 10), 1, false},
        {"older", versionFile("19", 10), 1, false},
        {"no version word", QJsonObject{{"title", "x"}}, 0, false},
        {"version in a non-object", "[\"version\"]", 0, true},
        {"version not an integer", QJsonObject{{"version", "v21"}, {"title", "t"}, {"content", "c"}}, 0, true},
        {"missing content", QJsonObject{{"version", "21"}, {"title", "t"}}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Today's log is removed before each case; otherwise an entry from an earlier case would
        // satisfy or spoil the check for R_10001.
        QFile::remove(AppPath + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
        f.server->setRoutes({{"GET " + kVersionPath, QJsonObject{{"body", c.body}}}});
        EXPECT_EQ(CheckNewVersion(VersionFileUrl), c.result);
        EXPECT_EQ(readTodayErrorLog().contains("R_10001"), c.logged);
    }
    EXPECT_EQ(LatestTitle, "t"); // kept from before the failure
    // A failure names the server and what the version file lacked.
    EXPECT_EQ(LatestCheckFailure, "服务器“" + QUrl(VersionFileUrl).authority() + "”的版本文件缺少“content”");
    EXPECT_EQ(CheckNewVersion(QStringLiteral("http://127.0.0.1:1/clt.ini")), 0); // unreachable
}

// Each case starts with an old upgrader in place and ends in one of two states: the complete new
// file, executable, or no upgrader file at all. Size and digest are passed to DownloadUpgrader
// directly, so the version file served beside it is not what decides the result.
TEST(Upgrade, DownloadKeepsOnlyACompleteMatchingExecutable)
{
    SiteFixture f;
    const QString sha = sha256(f.upgrader);
    const qint64 n = f.upgrader.size();
    writeFile(f.files.filePath("empty.exe"), QByteArray());
    struct Case
    {
        const char *name;
        qint64 size;
        QString sha;
        QJsonObject route;
        // Empty means that the download must succeed.
        QString result; // prefix
    };
    const QString net = QStringLiteral("网络错误或更新文件不存在！");
    // The served file stays 700000 bytes while the announced size moves around it: n + 1 makes it
    // incomplete, n / 4 = 175000 makes it too long. The 40-digit digest is refused with the same
    // text as a missing one.
    const QList<Case> cases = {
        {"complete", n, sha, {}, QString()},
        {"other size announced", n + 1, sha, {}, net + "升级程序不完整"},
        {"more than announced", n / 4, sha, {}, net + "升级程序超过了版本文件给出的大小"},
        {"digest differs", n, QString(64, 'a'), {}, net + "升级程序校验失败！"},
        {"cut short", n, sha, QJsonObject{{"file", f.files.filePath("cltupdate.exe")}, {"close_after", 1000}}, net},
        {"not there", n, sha, QJsonObject{{"status", 404}, {"body", "no"}}, net + "服务器上没有这个文件（HTTP 404）！"},
        {"refused", n, sha, QJsonObject{{"status", 503}, {"body", "busy"}}, net + "服务器拒绝了请求（HTTP 503）！"},
        {"empty", 0, sha, QJsonObject{{"file", f.files.filePath("empty.exe")}}, "暂无更新文件！"},
        {"size not announced", -1, sha, {}, net + "版本文件未给出升级程序的大小！"},
        {"digest not announced", n, QString(), {}, net + "版本文件未给出升级程序的校验值（sha256）！"},
        {"digest not one", n, sha.left(40), {}, net + "版本文件未给出升级程序的校验值（sha256）！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old file makes the failure cases meaningful: a refused download must also remove
        // what stood there before, not merely write nothing.
        writeFile(UpgraderPath, "old upgrader");
        f.serve(versionFile("21", c.size), c.route);
        UpgraderDownload state;
        QList<QPair<qint64, qint64>> steps;
        const QString result = DownloadUpgrader(UpgraderUrl, UpgraderPath, c.size, c.sha, state,
                                                [&](qint64 length, qint64 read) { steps.append({length, read}); });
        EXPECT_TRUE(result.startsWith(c.result)) << result.toStdString();
        // Needed beside the prefix check, because every string starts with an empty prefix and a
        // failure would pass as the "complete" case.
        EXPECT_EQ(result.isEmpty(), c.result.isEmpty()) << result.toStdString();
        if (c.result.isEmpty()) {
            QFile file(UpgraderPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), f.upgrader);
            EXPECT_TRUE(QFileInfo(UpgraderPath).isExecutable());
            ASSERT_FALSE(steps.isEmpty());
            // The last progress call reports the full length and the full count read, here 700000
            // of 700000.
            EXPECT_EQ(steps.last(), qMakePair(n, n));
        } else {
            EXPECT_FALSE(QFile::exists(UpgraderPath));
            // The server is expected at the end of the message only when a positive size was
            // announced; the cases with size 0 and -1 are left out.
            if (c.size > 0) {
                EXPECT_TRUE(result.endsWith("（服务器：" + QUrl(UpgraderUrl).authority() + "）")) << result.toStdString();
            }
        }
        // Nothing beyond the announced size is read.
        for (const auto &step : std::as_const(steps))
            EXPECT_LE(step.second, qMax<qint64>(c.size, 0));
        // The wildcard and the hidden files are there to catch a partial download left under a
        // longer name that begins like the upgrader's.
        EXPECT_EQ(QDir(AppPath).entryList({"KmxUpgrader*"}, QDir::Files | QDir::Hidden).size(), c.result.isEmpty() ? 1 : 0);
    }
}

// Covers both orders of the race between cancel and completion: a cancel while blocks still
// arrive, and one after the finished file has its final name. Neither may leave a file behind.
TEST(Upgrade, CancelLeavesNoUpgraderWhenEverItComes)
{
    SiteFixture f;
    f.serve(versionFile("21", f.upgrader.size()),
            QJsonObject{{"file", f.files.filePath("cltupdate.exe")}, {"chunk", 20000}, {"chunk_delay", 0.05}});
    UpgraderDownload state;
    // Atomic because the worker thread counts up while the test thread polls it.
    std::atomic_int blocks{0};
    QString result;
    std::thread worker([&] {
        result = DownloadUpgrader(UpgraderUrl, UpgraderPath, f.upgrader.size(), sha256(f.upgrader), state,
                                  [&](qint64, qint64) { ++blocks; });
    });
    // Waiting for two progress calls puts the cancel in the middle of the transfer, not before it
    // has begun.
    while (blocks < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.Cancel(UpgraderPath);
    // The join must come before result is read: it is a plain QString written by the other thread.
    worker.join();
    EXPECT_EQ(result, DownloadCancelledText);
    EXPECT_TRUE(QDir(AppPath).entryList({"KmxUpgrader*"}, QDir::Files | QDir::Hidden).isEmpty());

    // A cancel that comes after the file took its name removes it as well.
    f.serve(versionFile("21", f.upgrader.size()));
    // A new state object is used, since the first one has already been cancelled.
    UpgraderDownload late;
    EXPECT_EQ(DownloadUpgrader(UpgraderUrl, UpgraderPath, f.upgrader.size(), sha256(f.upgrader), late, {}), QString());
    late.Cancel(UpgraderPath);
    EXPECT_FALSE(QFile::exists(UpgraderPath));
}

TEST(Upgrade, ProgressTextAndNotesMarks)
{
    // The arguments are total bytes, bytes read and milliseconds: 1024000 / 1024 = 1000K in 2
    // seconds gives 500K/s, out of 2048000 / 1024 = 2000K.
    EXPECT_EQ(DownloadProgressText(2048000, 1024000, 2000), "500K/s[1000K/2000K]");
    // Zero elapsed time gives the figure for one millisecond: 1000K / 0.001 s.
    EXPECT_EQ(DownloadProgressText(2048000, 1024000, 0), "1000000K/s[1000K/2000K]"); // no division by zero
    // An unknown length of -1 is shown as 0K.
    EXPECT_EQ(DownloadProgressText(-1, 0, 0), "0K/s[0K/0K]");

    const QString notes = "V21正式版发布！\r\n增加：\r\n1、增加：对账单\r\n修正：\r\n增加：\r\n新版V22正式版发布！";
    // Each marker line marks the first whole-word occurrence of its text; a line with text in
    // front of the marker has its own first six characters made bold.
    const QList<QPair<int, int>> marks = UpgradeNotesMarks(notes);
    // The marks are positions in the normalized text, so they must be looked up there and not in
    // the raw notes with their \r\n line ends.
    const QString shown = NormalizeNotes(notes);
    // Six lines give five marks: "1、增加：对账单" has its marker word inside an item and gets none.
    ASSERT_EQ(marks.size(), 5);
    EXPECT_EQ(shown.mid(marks[0].first, marks[0].second), "V21正式版");
    EXPECT_EQ(marks[1], qMakePair(int(shown.indexOf("\n增加：")) + 1, 3));
    EXPECT_EQ(shown.mid(marks[2].first, marks[2].second), "修正：");
    // The second "增加：" line resolves to the first whole-word occurrence, so both marks are the
    // same.
    EXPECT_EQ(marks[3], marks[1]);
    EXPECT_EQ(shown.mid(marks[4].first, marks[4].second), "新版V22正");
    // The "ab" at 0 runs on into "c" and is no whole word; the one at 4 ends the text and counts.
    EXPECT_EQ(FindWholeWord("abc ab", "ab"), 4);
    EXPECT_EQ(FindWholeWord("abc", "ab"), -1);
}

// Walks the full path through the window: check on show, result in the labels, click, download
// with progress, then the window closes itself as accepted. The addresses are spoiled once each
// worker has started, to show that it keeps its own copy.
TEST(UpgradeWindow, FindsANewerBuildDownloadsItAndCloses)
{
    SiteFixture f;
    MessageRecorder messages;
    f.serve(versionFile("21", f.upgrader.size(), sha256(f.upgrader)),
            QJsonObject{{"file", f.files.filePath("cltupdate.exe")}, {"chunk", 50000}, {"chunk_delay", 0.02}});
    auto *w = new TFrm_PC_UpdateVer;
    QPointer<TFrm_PC_UpdateVer> guard(w);
    int shown = 0;
    QObject::connect(w, &TFrm_PC_UpdateVer::checkShown, [&] { ++shown; });
    w->show();
    // The workers take their addresses when they start: later changes do not reach them.
    const QString versionUrl = VersionFileUrl;
    VersionFileUrl = "http://127.0.0.1:1/clt.ini";
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    VersionFileUrl = versionUrl;
    EXPECT_EQ(w->CheckResult, 2);
    EXPECT_EQ(w->LB_Msg->text(), "    发现新版本，请您及时升级......");
    EXPECT_EQ(w->LB_NewVer->text(), "最新版本：V12.1(Build2024120101)");
    EXPECT_EQ(w->LB_OldVer->text(), "当前版本：V12.1(Build2024051501)");
    EXPECT_EQ(w->LB_Title->text(), "2024120101升级内容：");
    EXPECT_TRUE(w->BitBtn1->isEnabled());
    QTextCursor c(w->LB_Content->document());
    // A cursor's charFormat describes the character before it, so position 1 reads the format of
    // the first character.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold); // "增加："

    int maxSeen = 0;
    // The highest value is recorded because the window is already hidden when it is checked. It
    // must reach 700000, so the bar counts in bytes.
    QObject::connect(w->PB_Progress, &QProgressBar::valueChanged, [&](int v) { maxSeen = qMax(maxSeen, v); });
    w->BitBtn1->click();
    UpgraderUrl = "http://127.0.0.1:1/cltupdate.exe";
    EXPECT_FALSE(UpgradeCancelled);
    EXPECT_TRUE(waitFor([&] { return !w->BitBtn1->isEnabled(); }));
    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(w->DownloadFinished);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(maxSeen, f.upgrader.size());
    EXPECT_TRUE(QFileInfo(UpgraderPath).isExecutable());
    EXPECT_TRUE(messages.texts.empty());
    delete w;
}

TEST(UpgradeWindow, NoNewerBuildOrNoSite)
{
    SiteFixture f;
    MessageRecorder messages;
    // Equal to the installed update number 20, so there is nothing to offer and the upgrade button
    // stays off.
    f.serve(versionFile("20", 10));
    {
        TFrm_PC_UpdateVer w;
        int shown = 0;
        QObject::connect(&w, &TFrm_PC_UpdateVer::checkShown, [&] { ++shown; });
        w.show();
        ASSERT_TRUE(waitFor([&] { return shown == 1; }));
        EXPECT_EQ(w.LB_Msg->text(), "    当前已经是最新版本！");
        EXPECT_FALSE(w.BitBtn1->isEnabled());
    }
    // A missing version file turns the same button into "check again": it changes its caption and
    // is enabled, although there is nothing to download.
    f.server->setRoutes({{"GET " + kVersionPath, QJsonObject{{"status", 404}, {"body", "not found"}}}});
    TFrm_PC_UpdateVer w;
    int shown = 0;
    QObject::connect(&w, &TFrm_PC_UpdateVer::checkShown, [&] { ++shown; });
    w.show();
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    EXPECT_EQ(w.LB_Msg->text(), "    网络错误或更新文件不存在！");
    EXPECT_EQ(w.LB_NewVer->text(), "最新版本：未知");
    // The notes' place names the server and what it lacked.
    EXPECT_EQ(w.LB_Content->toPlainText(), "未知\n\n服务器“" + QUrl(VersionFileUrl).authority() + "”没有回应，或其上没有版本文件“"
                                               + QUrl(VersionFileUrl).path() + "”。");
    EXPECT_EQ(w.BitBtn1->text(), "立即检测(&U)");
    ASSERT_TRUE(w.BitBtn1->isEnabled());
    // 立即检测 checks again.
    f.serve(versionFile("21", 10));
    w.BitBtn1->click();
    // The counter keeps the first check's signal, so the repeated check is done at 2.
    ASSERT_TRUE(waitFor([&] { return shown == 2; }));
    EXPECT_EQ(w.CheckResult, 2);
}

// A title longer than the window's line is cut to fit, whole in the labels' tips, and moves
// none of the window's parts.
TEST(UpgradeWindow, ALongTitleIsCutToTheWindowsWidth)
{
    SiteFixture f;
    MessageRecorder messages;
    QJsonObject v = versionFile("21", 10);
    const QString title = QString("2024120101-") + QString(300, QChar('W'));
    v["title"] = title;
    f.serve(v);
    TFrm_PC_UpdateVer w;
    int shown = 0;
    QObject::connect(&w, &TFrm_PC_UpdateVer::checkShown, [&] { ++shown; });
    w.show();
    // Taken before waiting for the check, so it holds the layout as it is without the long title.
    const QRect buttonAt = w.BitBtn1->geometry();
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    // Lets pending layout work run first; a shift of the button would otherwise show only after
    // the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.CheckResult, 2);
    for (QLabel *l : {w.LB_NewVer, w.LB_Title}) {
        SCOPED_TRACE(l->objectName().toStdString());
        // 0x2026 is the single ellipsis character, not three dots.
        EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
        EXPECT_TRUE(l->toolTip().contains(title));
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
        EXPECT_LE(l->geometry().right(), w.width());
    }
    EXPECT_EQ(w.BitBtn1->geometry(), buttonAt);
}

TEST(UpgradeWindow, RefusedDownloadIsShownAndCancelLeavesNoFile)
{
    SiteFixture f;
    MessageRecorder messages;
    // The digest has the full 64 characters but belongs to another content, so the refusal comes
    // from the comparison and not from a missing digest.
    f.serve(versionFile("21", f.upgrader.size(), QString(64, '0')));
    auto w = std::make_unique<TFrm_PC_UpdateVer>();
    int shown = 0, ended = 0;
    QObject::connect(w.get(), &TFrm_PC_UpdateVer::checkShown, [&] { ++shown; });
    QObject::connect(w.get(), &TFrm_PC_UpdateVer::downloadEnded, [&] { ++ended; });
    w->show();
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    w->BitBtn1->click();
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.last(), "网络错误或更新文件不存在！升级程序校验失败！（服务器：127.0.0.1:"
                                   + QString::number(QUrl(f.server->base()).port()) + "）");
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->BitBtn1->isEnabled());
    EXPECT_EQ(w->BitBtn1->text(), "开始升级(&U)");
    EXPECT_FALSE(QFile::exists(UpgraderPath));

    // A slow download cancelled midway; the window goes at once and the worker finds it gone.
    f.serve(versionFile("21", f.upgrader.size(), sha256(f.upgrader)),
            QJsonObject{{"file", f.files.filePath("cltupdate.exe")}, {"chunk", 10000}, {"chunk_delay", 0.05}});
    // After the refusal the button is off and no new check is made, so the test sets by hand what
    // a check would have left: the button, the result and the right digest. The size from the
    // first check still fits, as the file is the same.
    w->BitBtn1->setEnabled(true);
    w->CheckResult = 2;
    LatestUpgraderSha256 = sha256(f.upgrader);
    w->BitBtn1->click();
    // Progress text shows that the transfer is running, so the cancel click reaches a live
    // download.
    ASSERT_TRUE(waitFor([&] { return w->LB_Progress->text().contains("K/s["); }));
    w->BitBtn2->click();
    EXPECT_TRUE(UpgradeCancelled);
    EXPECT_FALSE(w->isVisible());
    // The window is destroyed before the workers are waited for, so a worker that still reports
    // has to cope with its absence.
    w.reset();
    ASSERT_TRUE(waitForWorkers(20000));
    EXPECT_TRUE(QDir(AppPath).entryList({"KmxUpgrader*"}, QDir::Files | QDir::Hidden).isEmpty());
    // Still the one message from the refused download: cancelling shows none.
    EXPECT_EQ(messages.texts.size(), 1u);
}

TEST(UpdateLog, ShowsTheNotesWithTheirMarksOrNothing)
{
    TestAppDir app;
    {
        TFrm_Clt_UpdateLog w;
        w.show();
        EXPECT_EQ(w.RichEdit1->toPlainText(), "");
        EXPECT_EQ(w.windowTitle(), "升级日志");
    }
    const QString notes = QString(200, QChar(u'说')) + "\r\n2024120101升级内容：\r\n1、见 https://example.invalid/notes\r\nV12.1正式版发布！\r\n";
    writeFile(TFrm_Clt_UpdateLog::NotesFile(), notes.toUtf8());
    TFrm_Clt_UpdateLog w;
    w.show();
    const QString shown = w.RichEdit1->toPlainText();
    // Takes the index of a character and steps one past it, because charFormat describes the
    // character before the cursor.
    auto format = [&](int pos) {
        QTextCursor c(w.RichEdit1->document());
        c.setPosition(pos + 1);
        return c.charFormat();
    };
    // On the long first line the green starts exactly at index 171; the character at 170 must not
    // have it.
    EXPECT_EQ(format(171).foreground().color(), QColor(0, 0x80, 0));
    EXPECT_EQ(format(170).foreground().color() == QColor(0, 0x80, 0), false);
    const int upgrade = int(shown.indexOf("2024120101升级内容："));
    EXPECT_EQ(format(upgrade).foreground().color(), QColor(255, 0, 0));
    // The heading is 10 digits and 5 further characters, so offset 12 falls inside its words,
    // behind the number.
    EXPECT_EQ(format(upgrade + 12).fontWeight(), QFont::Bold);
    const int release = int(shown.indexOf("V12.1正式版发布！"));
    EXPECT_EQ(format(release).foreground().color(), QColor(128, 0, 0));
    EXPECT_TRUE(format(int(shown.indexOf("https://"))).isAnchor());
    // Formatting must leave the cursor at the start, so the notes open at their top.
    EXPECT_EQ(w.RichEdit1->textCursor().position(), 0);
}

// Follows the main window through a cancelled and then a finished upgrade. The first must leave
// the usual exit question in force, the second must skip it, close both windows and start the
// downloaded file.
TEST(UpgradeWindow, MainWindowExitsWithoutAskingAndStartsTheDownloadedUpgrader)
{
    SiteFixture f;
    InitShellResources();
    RegisterUpgrade();
    CurUserRole = QStringLiteral("管理员权限");
    MessageRecorder messages(false);
    // The upgrader the site serves leaves a mark when it runs: the folder it works in, which
    // must be the program folder however the program was started.
    const QString mark = f.app.file("upgrader-ran");
    // The folder is written to a .part file and then renamed, so once the mark exists its content
    // is complete. The test waits for the name alone and reads at once.
    const QByteArray script = "#!/bin/sh\npwd > '" + mark.toUtf8() + ".part' && mv '" + mark.toUtf8() + ".part' '"
                              + mark.toUtf8() + "'\n";
    // Precondition: if the test already ran in the program folder, an upgrader that merely
    // inherited the working folder would pass too.
    ASSERT_NE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(AppPath).canonicalFilePath());
    writeFile(f.files.filePath("cltupdate.exe"), script);
    f.serve(versionFile("21", script.size(), sha256(script)));

    TFrm_Main w;
    w.RunCommand("B_M_Updatelog");
    EXPECT_TRUE(w.FindChildWindow("升级日志"));

    // Cancelled during the download: no file, and leaving asks the usual question.
    {
        // A separate file, as cltupdate.exe now holds the short script; this one is long enough to
        // be cancelled midway.
        writeFile(f.files.filePath("slow.exe"), f.upgrader);
        f.serve(versionFile("21", f.upgrader.size(), sha256(f.upgrader)),
                QJsonObject{{"file", f.files.filePath("slow.exe")}, {"chunk", 10000}, {"chunk_delay", 0.05}});
        // The handler has to act in two turns: the first branch starts the download, and a later
        // call sees the progress bar and cancels. Checking the caption keeps it from starting the
        // download again once the button reads otherwise.
        ModalCatcher<TFrm_PC_UpdateVer> cancel([](TFrm_PC_UpdateVer *d) {
            if (d->CheckResult == 2 && d->BitBtn1->isEnabled() && d->BitBtn1->text() == "立即升级(&U)")
                d->BitBtn1->click();
            else if (d->PB_Progress->isVisible())
                d->BitBtn2->click();
        });
        w.RunCommand("B_M_Update");
    }
    EXPECT_TRUE(UpgradeCancelled);
    EXPECT_FALSE(QFile::exists(UpgraderPath));
    w.close();
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.last(), "是否确定退出系统？");

    // Finished: the upgrade window and the main window close, no question, the upgrader runs.
    f.serve(versionFile("21", script.size(), sha256(script)));
    // Cleared so that the final check for no messages covers only the finished upgrade and not the
    // exit question above.
    messages.texts.clear();
    ModalCatcher<TFrm_PC_UpdateVer> upgrade([](TFrm_PC_UpdateVer *d) {
        if (d->CheckResult == 2 && d->BitBtn1->isEnabled())
            d->BitBtn1->click();
    });
    w.RunCommand("B_M_Update");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(mark); }, 30000));
    // pwd ends its output with a newline, hence the trim. Both sides are made canonical because a
    // temporary folder can be reached through a symbolic link.
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(readFile(mark).trimmed())).canonicalFilePath(),
              QFileInfo(AppPath).canonicalFilePath());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(waitForWorkers(30000));
}

// A number in the version file is read whole and within its range or refused with the member
// named; the notes and the digest must be texts, the update number and the build label may be
// numbers.
TEST(Upgrade, NumbersInTheVersionFileAreReadWholeOrRefusedByName)
{
    SiteFixture f;
    const QString where = "服务器“" + QUrl(VersionFileUrl).authority() + "”的版本文件中";
    struct Case
    {
        // Raw text and not a QJsonObject, which would pass numbers through a double and could not
        // hold the same member twice.
        const char *body;
        int result;
        QString failure;
        qint64 size = -2; // the upgrader's size read (-2: not looked at)
    };
    // The upper bounds are the largest signed 32-bit integer for the version and 2^53 for size and
    // title. 2^53 + 1 has no double of its own and rounds to 2^53, so a check on the converted
    // value would let it through. 7e5 is accepted, since its value is whole.
    const QList<Case> cases = {
        {R"({"version":1e300,"title":"t","content":"c"})", 0, where + "“version”超出范围（0至2147483647）：1e300"},
        {R"({"version":21.5,"title":"t","content":"c"})", 0, where + "“version”不是整数：21.5"},
        {R"({"version":"v21","title":"t","content":"c"})", 0, where + "“version”不是整数：v21"},
        {R"({"version":21,"title":"t","content":"c","size":1e300})", 0, where + "“size”超出范围（0至9007199254740992）：1e300"},
        {R"({"version":21,"title":"t","content":"c","size":-5})", 0, where + "“size”超出范围（0至9007199254740992）：-5"},
        {R"({"version":21,"title":"t","content":7})", 0, where + "“content”不是文本"},
        {R"({"version":21,"title":"t","content":"c","sha256":5})", 0, where + "“sha256”不是文本"},
        {R"({"version":21,"title":1e300,"content":"c"})", 0, where + "“title”超出范围（-9007199254740992至9007199254740992）：1e300"},
        {R"({"version":21,"title":2024120101,"content":"c","size":700000})", 2, QString()},
        // Checked on the text the server wrote, not on the double it reads as.
        {R"({"version":21,"title":"t","content":"c","size":9007199254740993})", 0,
         where + "“size”超出范围（0至9007199254740992）：9007199254740993"},
        {R"({"version":21,"title":9007199254740993,"content":"c"})", 0,
         where + "“title”超出范围（-9007199254740992至9007199254740992）：9007199254740993"},
        {R"({"version":21,"title":"t","content":"c","size":700000.000000000001})", 0,
         where + "“size”不是整数：700000.000000000001"},
        {R"({"version":21,"title":"t","content":"c","size":9007199254740992})", 2, QString(), 9007199254740992},
        {R"({"version":21,"title":"t","content":"c","size":7e5})", 2, QString(), 700000},
        {R"({"version":21,"title":"t","content":"c","size":1,"size":2})", 2, QString(), 2}, // the last, as read
        {R"({"version":" 20 ","title":"t","content":"c"})", 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        f.server->setRoutes({{"GET " + kVersionPath, QJsonObject{{"body", QString::fromUtf8(c.body)}}}});
        EXPECT_EQ(CheckNewVersion(VersionFileUrl), c.result);
        // Success expects an empty text, so a failure kept from the case before would show here.
        EXPECT_EQ(LatestCheckFailure, c.failure);
        if (c.size != -2) {
            EXPECT_EQ(LatestUpgraderSize, c.size);
        }
    }
    // The last case sent " 20 ": the spaces are dropped before the version is stored and compared,
    // which gives result 1 against build 20.
    EXPECT_EQ(LatestVersion, "20");
    f.server->setRoutes({{"GET " + kVersionPath, QJsonObject{{"body", R"({"version":21,"title":2024120101,"content":"c","size":700000})"}}}});
    EXPECT_EQ(CheckNewVersion(VersionFileUrl), 2);
    // A title sent as a number is kept as its plain digits, without exponent or decimals.
    EXPECT_EQ(LatestTitle, "2024120101");
    EXPECT_EQ(LatestUpgraderSize, 700000);
}
